// Forms: top-level windows with a menu bar over a fixed client area, activation, printing.
#include "platform/form.h"

#include "platform/controls.h"
#include "platform/qt_access.h"
#include "platform/widgets_p.h"

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// The frame the window manager put around the window framed last: the best guess for
// the next window's, until the manager reports that one.
QMargins lastFrame;

// The form the player was last in. Returning to the game from another program
// re-activates that same form, which is not a new activation.
Form* lastActive = nullptr;

std::function<void(const std::string&, const std::string&)> messageBoxHandler;
std::function<void()> endHandler;

// The key code a form's KeyDown reports: the classic virtual-key numbers.
int keyCode(const QKeyEvent* e) {
    const int k = e->key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return e->modifiers() & Qt::KeypadModifier ? 96 + (k - Qt::Key_0) : k;
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 112 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Asterisk: return 106;
    case Qt::Key_Plus: return 107;
    case Qt::Key_Minus: return 109;
    case Qt::Key_Period: return 190;
    case Qt::Key_Slash: return 191;
    case Qt::Key_Comma: return 188;
    default: return k & 0xFFFF;
    }
}

// The classic default for forms, their controls, menus and message boxes: the dialog
// font at 8 points, drawn by its stand-in.
QFont classicFont() { return QFont("MS Sans Serif", 8); }

int shiftState(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// The icon pointer: a small square within a square.
QCursor iconPointer() {
    QBitmap shape(32, 32), mask(32, 32);
    shape.fill(Qt::color0);
    mask.fill(Qt::color0);
    QPainter s(&shape), m(&mask);
    s.setPen(Qt::color1);
    m.setPen(Qt::color1);
    for (QPainter* p : {&s, &m}) {
        p->drawRect(8, 8, 15, 15);
        p->drawRect(12, 12, 7, 7);
    }
    m.drawRect(7, 7, 17, 17);
    return QCursor(shape, mask, 16, 16);
}

// The X connection, when the game runs on X11; null elsewhere.
xcb_connection_t* x11Connection() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// Keeps a window out of the task bar. On X11 that is a state of the window set before it
// is first mapped (Qt keeps the states it finds there when it maps the window); a normal
// top-level window has no other way to say it. Elsewhere this does nothing.
void keepOutOfTaskbar(QWidget* window) {
    xcb_connection_t* c = x11Connection();
    if (!c) return;
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE) return;
    xcb_change_property(c, XCB_PROP_MODE_APPEND, xcb_window_t(window->winId()), state, XCB_ATOM_ATOM, 32, 1,
                        &skipTaskbar);
    xcb_flush(c);
}

// Tells the window manager, in the Motif hints, what a window of a fixed size may do: be
// moved and closed, and minimised where it has a minimise button; never resized or
// maximised. Qt writes these hints from the window's flags but always lets the window be
// resized; they are written again once Qt has made the window, before it is first shown.
// Elsewhere than on X11 the window's flags say it.
void setFixedWindowHints(QWidget* window, bool minimise) {
    xcb_connection_t* c = x11Connection();
    if (!c) return;
    const xcb_atom_t hints = atom(c, "_MOTIF_WM_HINTS");
    if (hints == XCB_ATOM_NONE) return;
    enum : uint32_t { Functions = 1, Decorations = 2 };
    enum : uint32_t { FuncMove = 4, FuncMinimize = 8, FuncClose = 32 };
    enum : uint32_t { DecorBorder = 2, DecorTitle = 8, DecorMenu = 16, DecorMinimize = 32 };
    const uint32_t value[5] = {
        Functions | Decorations,
        FuncMove | FuncClose | (minimise ? uint32_t(FuncMinimize) : 0u),
        DecorBorder | DecorTitle | DecorMenu | (minimise ? uint32_t(DecorMinimize) : 0u),
        0,  // input mode
        0,  // status
    };
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), hints, hints, 32, 5, value);
    xcb_flush(c);
}

// The local files a drag carries, as the file system spells them; none when it carries
// anything else, or anything besides.
std::vector<std::string> droppedFiles(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return {};
        paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    }
    return paths;
}

// Whether a form takes this drag: local files its handler wants, copied.
bool takesDrop(const Form& form, const QDropEvent* e) {
    return form.onDropFiles && (e->possibleActions() & Qt::CopyAction) && !droppedFiles(e->mimeData()).empty();
}

}  // namespace

// ---- widgets ---------------------------------------------------------------------------

ClientArea::ClientArea(QWidget* parent) : QWidget(parent) {}

void ClientArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), back);
    if (!surface.isNull()) p.drawImage(QPointF(0, 0), surface);
}

// The window takes the focus when the player clicks its own surface, never by Tab: the
// tab stops are its controls alone.
FormWidget::FormWidget(Form& form) : form_(form) {
    setFocusPolicy(Qt::ClickFocus);
    setAcceptDrops(true);  // what is taken is the form's to say
}

void FormWidget::centre() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QWindow* handle = windowHandle();
    const QMargins frame = handle && !handle->frameMargins().isNull() ? handle->frameMargins() : lastFrame;
    QRect outer = QRect(QPoint(0, 0), size()).marginsAdded(frame);
    outer.moveCenter(screen->availableGeometry().center());
    move(outer.topLeft());  // a window's position is its frame's
}

void FormWidget::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    // The window manager has framed the window: centre it again with its real frame.
    const QWindow* handle = windowHandle();
    if (awaitingFrame && handle && !handle->frameMargins().isNull()) {
        awaitingFrame = false;
        lastFrame = handle->frameMargins();
        centre();
    }
}

void FormWidget::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) form_.becameActive();
}

void FormWidget::closeEvent(QCloseEvent* e) {
    e->ignore();  // the form decides: end the program, or unload itself
    if (form_.onClose)
        form_.onClose();
    else
        form_.Unload();
}

void FormWidget::keyPressEvent(QKeyEvent* e) {
    // Only a key pressed on the window itself goes to its KeyDown. A key that a control,
    // or the menu bar while it is active, leaves unused comes up to here and stops.
    const QWidget* holder = focusWidget();
    if ((!holder || holder == this) && form_.onKeyDown) form_.onKeyDown(keyCode(e), shiftState(e->modifiers()));
    e->accept();
}

void FormWidget::dragEnterEvent(QDragEnterEvent* e) { dragMoveEvent(e); }

void FormWidget::dragMoveEvent(QDragMoveEvent* e) {
    if (takesDrop(form_, e)) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void FormWidget::dropEvent(QDropEvent* e) {
    if (!takesDrop(form_, e)) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
    std::vector<std::string> paths = droppedFiles(e->mimeData());
    // The first file, the one a drop takes, starts decoding at once, while the handler waits
    // its turn.
    if (form_.onDropFiles && !paths.empty()) startLoadingPicture(paths.front());
    postWhenFree(this, [this, paths = std::move(paths)] {
        if (form_.onDropFiles && form_.isLoaded()) form_.onDropFiles(paths);
    });
}

// ---- the form --------------------------------------------------------------------------

Form::Form(const FormStyle& style) : window_(new FormWidget(*this)), backColor_(rgb(0, 0, 0)) {
    useGameStyle();
    Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint;
    flags |= Qt::Window;
    if (style.minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    window_->setWindowFlags(flags);
    window_->setAttribute(Qt::WA_QuitOnClose, false);
    // The focus shows from the start, not only once the player has pressed Tab: the
    // control that holds it when the window opens is marked like any other.
    window_->setAttribute(Qt::WA_KeyboardFocusChange);
    window_->setFont(classicFont());
    inTaskbar_ = style.inTaskbar;
    minimizeBox_ = style.minimizeBox;

    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    client_ = new ClientArea(window_);
    client_->setFixedSize(pixelEdge(style.clientWidth), pixelEdge(style.clientHeight));
    layout->addWidget(client_);
    setBackColor(fromQColor(QApplication::palette().color(QPalette::Window)));
}

Form::~Form() {
    if (lastActive == this) lastActive = nullptr;
    delete window_;
}

QWidget* Form::window() const { return window_; }
QWidget* Form::client() const { return client_; }

void Form::setCaption(const std::string& text) {
    caption_ = text;
    window_->setWindowTitle(QString::fromStdString(text));
}

void Form::setBackColor(Colour c) {
    backColor_ = c;
    client_->back = toQColor(c);
    client_->update();
}

void Form::setIcon(const std::string& resource) { window_->setWindowIcon(QIcon(QString::fromStdString(resource))); }

void Form::setMousePointer(int style) {
    if (style == int(Pointer::Icon)) client_->setCursor(iconPointer());
    else client_->unsetCursor();
}

void Form::addMenu(const std::string& caption) {
    auto* layout = static_cast<QVBoxLayout*>(window_->layout());
    auto* bar = static_cast<QMenuBar*>(layout->menuBar());
    if (!bar) {
        bar = new QMenuBar(window_);
        bar->setNativeMenuBar(false);
        layout->setMenuBar(bar);
    }
    // A drop-down menu is a window of its own, which inherits no font from its form.
    bar->addMenu(QString::fromStdString(caption))->setFont(window_->font());
}

MenuEntry& Form::addMenuEntry(const std::string& caption, const std::string& shortcut) {
    auto* bar = static_cast<QMenuBar*>(window_->layout()->menuBar());
    Q_ASSERT(bar && !bar->actions().isEmpty());
    QMenu* menu = bar->actions().constLast()->menu();
    auto* entry = new MenuEntry;
    if (caption == "-") {
        QObject::connect(menu->addSeparator(), &QObject::destroyed, [entry] { delete entry; });
        return *entry;
    }
    QAction* action = menu->addAction(QString::fromStdString(caption));
    if (!shortcut.empty()) action->setShortcut(QKeySequence(QString::fromStdString(shortcut)));
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, [entry] {
        if (entry->onClick) entry->onClick();
    });
    QObject::connect(action, &QObject::destroyed, [entry] { delete entry; });
    return *entry;
}

void Form::Show() {
    if (!placed_) {
        window_->adjustSize();
        window_->centre();
        window_->awaitingFrame = true;
        if (!inTaskbar_) keepOutOfTaskbar(window_);
        setFixedWindowHints(window_, minimizeBox_);
        placed_ = true;
    }
    // A minimised window comes back first: only a window on the screen can come to the front.
    if (window_->isMinimized()) window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    if (QGuiApplication::platformName() != "offscreen") window_->raise();
    window_->activateWindow();
    becameActive();
}

void Form::Unload() {
    if (!loaded_) return;
    loaded_ = false;
    if (lastActive == this) lastActive = nullptr;
    window_->hide();
    // The owner hears of it once this handler is over, and never while a handler still waits
    // for a picture (a window closed meanwhile must not go from under it); by then the form
    // may be gone already, together with whoever owned it.
    postWhenFree(qApp, [this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired() || !onUnloaded) return;
        const auto unloaded = onUnloaded;  // the owner may discard this form from it
        unloaded();
    });
}

bool Form::isShown() const { return window_->isVisible(); }

bool Form::isActive() const { return lastActive == this; }

void Form::becameActive() {
    if (!loaded_ || lastActive == this) return;
    lastActive = this;
    if (onActivate) onActivate();
}

void Form::Print(const std::string& text) {
    if (client_->surface.isNull()) {
        const qreal ratio = client_->devicePixelRatioF();
        client_->surface = QImage((QSizeF(client_->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        client_->surface.setDevicePixelRatio(ratio);
        client_->surface.fill(Qt::transparent);
    }
    QPainter p(&client_->surface);
    p.setFont(window_->font());
    p.setPen(window_->palette().color(QPalette::WindowText));
    const QFontMetricsF metrics(window_->font());
    p.drawText(client_->printAt + QPointF(0, metrics.ascent()), QString::fromStdString(text));
    client_->printAt = QPointF(0, client_->printAt.y() + metrics.height());
    p.end();
    client_->update();
}

void Form::setTabOrder(const std::vector<Control*>& order) {
    for (size_t n = 1; n < order.size(); ++n) QWidget::setTabOrder(order[n - 1]->widget(), order[n]->widget());
}

// ---- program-wide ----------------------------------------------------------------------

void MsgBox(const std::string& text, int flags, const std::string& title) {
    Q_ASSERT(flags == 0);
    (void)flags;
    if (messageBoxHandler) {
        messageBoxHandler(text, title);
        return;
    }
    makeMessageBox(text, title)->exec();
}

namespace {

// The room a title needs in the title bar: the window manager draws it in its own font,
// beside the window's icon and three buttons (each about a line high), and cuts a title
// that finds no room.
int titleRoom(const QString& title) {
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    return metrics.horizontalAdvance(title) + 4 * (metrics.height() + 8);
}

// The widest a message box grows: about two thirds of the screen, and never past the width
// at which the toolkit's message box stops following its text and breaks it anywhere.
int widestMessageBox(const QScreen* screen) {
    const int across = screen ? screen->availableGeometry().width() : 1024;
    const int toolkitLimit = across <= 1024 ? across : std::min(across - 480, 1000);
    return std::min(across * 2 / 3, toolkitLimit);
}

// The longest start of `word` that fits in `width`, cut between two characters as the
// player sees them; at least one character.
qsizetype fittingStart(const QString& word, const QFontMetricsF& metrics, qreal width) {
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, word);
    qsizetype fits = characters.toNextBoundary();
    for (qsizetype next = characters.toNextBoundary(); next > 0 && next < word.size();
         next = characters.toNextBoundary()) {
        if (metrics.horizontalAdvance(word.left(next)) > width) break;
        fits = next;
    }
    return fits;
}

}  // namespace

QStringList wrapMessage(const QString& text, const QFont& font, int width) {
    const QFontMetricsF metrics(font);
    const auto fits = [&](const QString& line) { return metrics.horizontalAdvance(line) <= width; };
    QStringList lines;
    for (const QString& paragraph : text.split('\n')) {
        const QStringList words = paragraph.split(' ');
        QString line;
        for (qsizetype n = 0; n < words.size(); ++n) {
            QString word = words[n];
            if (n > 0 && fits(line + ' ' + word)) {
                line += ' ' + word;
                continue;
            }
            if (n > 0) lines << line;  // the line breaks at this space
            while (!fits(word)) {      // a name longer than a whole line breaks where it must
                const qsizetype cut = fittingStart(word, metrics, width);
                lines << word.left(cut);
                word = word.mid(cut);
            }
            line = word;
        }
        lines << line;
    }
    return lines;
}

std::unique_ptr<QMessageBox> makeMessageBox(const std::string& text, const std::string& title) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QString::fromStdString(title),
                                             QString::fromStdString(text), QMessageBox::Ok);
    box->setFont(classicFont());
    box->setTextFormat(Qt::PlainText);  // a file's name is shown as it is, never as markup
    QLabel* label = nullptr;
    for (QLabel* l : box->findChildren<QLabel*>())
        if (l->text() == box->text()) label = l;
    Q_ASSERT(label);

    // As wide as the longer of its title and its longest line, and no wider than the widest
    // a box may grow: a longer line breaks at a space where it can. The box sizes itself to
    // its label as it is shown, so the label is given that width.
    QLayout* layout = box->layout();
    constexpr int probe = 10000;  // wide enough to set the box's width alone
    label->setMinimumWidth(probe);
    layout->activate();
    const int around = layout->totalMinimumSize().width() - probe;  // margins beside the text
    const int widest = widestMessageBox(box->screen()) - around;
    const QStringList lines = wrapMessage(box->text(), label->font(), widest);
    const QFontMetricsF metrics(label->font());
    qreal textWidth = 0;
    for (const QString& line : lines) textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    box->setText(lines.join('\n'));
    label->setMinimumWidth(std::min(widest, std::max(int(std::ceil(textWidth)), titleRoom(box->windowTitle()) - around)));
    // Some styles put an icon on the standard buttons; the classic OK button has none.
    box->button(QMessageBox::Ok)->setIcon(QIcon());
    setFixedWindowHints(box.get(), false);  // neither minimised nor maximised
    return box;
}

void setMessageBoxHandler(std::function<void(const std::string&, const std::string&)> h) {
    messageBoxHandler = std::move(h);
}

void End() {
    if (endHandler) {
        endHandler();
        return;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
    QCoreApplication::exit(0);
}

void setEndHandler(std::function<void()> h) { endHandler = std::move(h); }

}  // namespace platform
