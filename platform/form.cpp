// Forms: top-level windows with a menu bar over a fixed client area, activation, printing.
#include "platform/form.h"

#include "assets/prepared.h"

#include "platform/controls.h"
#include "platform/qt_access.h"
#include "platform/widgets_p.h"

#include "pictures/decode.h"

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
#include <QPointer>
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

// The game's forms in the order the player was last in them, the latest last: a form that
// closes while it has the keyboard hands it to the one before.
std::vector<Form*> activationOrder;

void forget(Form* form) { std::erase(activationOrder, form); }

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
QFont classicFont() {
    QFont font("MS Sans Serif", 8);
    font.setFamilies(drawnFamilies(font.family()));
    return font;
}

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

// Gives the keyboard to a window at once, on X11; elsewhere this does nothing. Done while
// the window that has the keyboard still stands, the window manager sees the keyboard go
// to that window before the other one goes, and has no window to choose in its place.
void giveKeyboardTo(QWidget* window) {
    xcb_connection_t* c = x11Connection();
    if (!c || !window->testAttribute(Qt::WA_WState_Created)) return;
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window->winId()), XCB_CURRENT_TIME);
    xcb_flush(c);
}

// A message box that hands the keyboard back to its window as it closes, before it goes:
// a window manager whose choice would fall elsewhere (openbox passes over a window kept
// out of the task bar, such as the chooser) gets no choice to make.
class OwnedMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

    // Every way of closing the box hides it through here.
    void setVisible(bool visible) override {
        if (!visible && isVisible() && isActiveWindow())
            if (QWidget* owner = parentWidget(); owner && owner->isVisible()) giveKeyboardTo(owner->window());
        QMessageBox::setVisible(visible);
    }
};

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

namespace {

// A menu bar that, once the player leaves it by the keyboard, gives the focus back to the
// control that had it. The toolkit's own bar forgets that control when the keyboard comes
// to it a second time from an open menu (Alt, Alt+O, Escape, Escape), and the focus stays
// on the bar, where no key does anything.
class MenuBarWidget final : public QMenuBar {
public:
    explicit MenuBarWidget(QWidget* window) : QMenuBar(window) {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (now == this && old && old != this && this->window()->isAncestorOf(old)) control_ = old;
        });
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        QMenuBar::keyPressEvent(e);
        giveFocusBack();
    }
    // Alt alone comes to the bar through the filter it sets on the window.
    bool eventFilter(QObject* watched, QEvent* e) override {
        const bool taken = QMenuBar::eventFilter(watched, e);
        if (e->type() == QEvent::KeyRelease || e->type() == QEvent::KeyPress) giveFocusBack();
        return taken;
    }

private:
    // The bar has the focus, but no title is chosen and no menu open: it has been left.
    void giveFocusBack() {
        if (hasFocus() && !activeAction() && !QApplication::activePopupWidget() && control_ && control_->isVisible())
            control_->setFocus(Qt::MenuBarFocusReason);
    }
    QPointer<QWidget> control_;
};

}  // namespace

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
    // The keyboard is still with the program the files came from: the window asks for it
    // (the desktop may or may not grant it), so that what the player presses next, Escape
    // while the picture loads among it, comes here.
    activateWindow();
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
    if (drawsOwnTitleBars()) addOwnTitleBar(window_, minimizeBox_);
    setBackColor(fromQColor(QApplication::palette().color(QPalette::Window)));
}

Form::~Form() {
    if (lastActive == this) lastActive = nullptr;
    forget(this);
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

void Form::setIcon(const std::vector<std::string>& resources) {
    QIcon icon;
    for (const std::string& resource : resources) {
        // A built-in icon comes from the images prepared when the game was built, just as
        // reading the file gives them, so that no window waits for an icon file to be read.
        if (const assets::PreparedIcon* prepared = assets::preparedIcon(resource)) {
            for (int k = 0; k < prepared->count; ++k) {
                const assets::PreparedIcon::Image& i = prepared->images[k];
                icon.addPixmap(QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(i.pixels), i.width, i.height,
                                                         qsizetype(i.width) * 4, QImage::Format_ARGB32)));
            }
        } else {
            icon.addFile(QString::fromStdString(resource));
        }
    }
    window_->setWindowIcon(icon);
}

void Form::setMousePointer(int style) {
    if (style == int(Pointer::Icon)) client_->setCursor(iconPointer());
    else client_->unsetCursor();
}

void Form::addMenu(const std::string& caption) {
    auto* layout = static_cast<QVBoxLayout*>(window_->layout());
    auto* bar = static_cast<QMenuBar*>(layout->menuBar());
    if (!bar) {
        bar = new MenuBarWidget(window_);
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
    forget(this);
    // The keyboard goes to the form the player was in before this one; without a window
    // manager nothing else would give it to any window.
    const bool hadKeyboard = window_->isActiveWindow();
    const auto before = std::find_if(activationOrder.rbegin(), activationOrder.rend(),
                                     [](const Form* f) { return f->isLoaded() && f->isShown(); });
    QWidget* next = hadKeyboard && before != activationOrder.rend() ? (*before)->window() : nullptr;
    if (next) giveKeyboardTo(next);
    window_->hide();
    if (next) next->activateWindow();
    // The owner hears of it once this handler is over, and never while a handler still waits
    // for a picture (a window closed meanwhile must not go from under it); by then the form
    // may be gone already, together with whoever owned it.
    postWhenFree(qApp, [this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired() || !onUnloaded) return;
        const auto unloaded = onUnloaded;  // the owner may discard this form from it
        unloaded();
        // A chooser that listed a large folder leaves its many small pieces of memory free
        // but scattered, where the allocator keeps them from the system: they go back now.
        loader::giveBackFreedMemory();
    });
}

bool Form::isShown() const { return window_->isVisible(); }

bool Form::isActive() const { return lastActive == this; }

void Form::becameActive() {
    if (!loaded_ || lastActive == this) return;
    lastActive = this;
    forget(this);
    activationOrder.push_back(this);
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

void MsgBox(const std::string& text, int flags, const std::string& title, const Form& from) {
    Q_ASSERT(flags == 0);
    (void)flags;
    if (messageBoxHandler) {
        messageBoxHandler(text, title);
        return;
    }
    std::unique_ptr<QMessageBox> box = makeMessageBox(text, title, from.window());
    const QPointer<QMessageBox> open(box.get());
    const QPointer<QWidget> owner(from.window());
    box->exec();
    if (!open) (void)box.release();  // gone with its owner meanwhile
    box.reset();
    // On X11 the box handed the keyboard back as it closed; elsewhere the window it was
    // raised from asks for the keyboard now.
    if (owner && owner->isVisible() && !owner->isActiveWindow()) owner->activateWindow();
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

std::unique_ptr<QMessageBox> makeMessageBox(const std::string& text, const std::string& title, QWidget* owner) {
    // A box with an owner is transient for the owner's window: the window manager keeps it
    // over that window and out of the task bar, and hands the keyboard back to it.
    std::unique_ptr<QMessageBox> box = std::make_unique<OwnedMessageBox>(
        QMessageBox::NoIcon, QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok,
        owner ? owner->window() : nullptr);
    if (owner) box->setWindowIcon(owner->window()->windowIcon());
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
    // The label lays its text out a little wider than the font measures it: the width it
    // needs is found by asking it, from the measured width up, and the text is broken
    // again for a narrower line should that width not fit.
    const QString message = box->text();
    const QFontMetricsF metrics(label->font());
    label->setWordWrap(true);  // as the box shows a text of more than a short line
    label->setMinimumWidth(0);  // which would hold every width asked about at the probe's
    const auto needed = [&](const QStringList& lines) {
        qreal textWidth = 0;
        for (const QString& line : lines) textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
        label->setText(lines.join('\n'));
        const int unbroken = label->heightForWidth(probe);
        int width = int(std::ceil(textWidth));
        while (width < probe && label->heightForWidth(width) > unbroken) ++width;
        return std::pair{width, width - int(std::ceil(textWidth))};
    };
    QStringList lines = wrapMessage(message, label->font(), widest);
    auto [width, extra] = needed(lines);
    if (width > widest) {
        lines = wrapMessage(message, label->font(), widest - extra);
        width = needed(lines).first;
    }
    box->setText(lines.join('\n'));
    label->setMinimumWidth(std::min(widest, std::max(width, titleRoom(box->windowTitle()) - around)));
    // Some styles put an icon on the standard buttons; the classic OK button has none.
    box->button(QMessageBox::Ok)->setIcon(QIcon());
    setFixedWindowHints(box.get(), false);  // neither minimised nor maximised
    if (drawsOwnTitleBars()) addOwnTitleBar(box.get(), false);
    if (owner) keepOutOfTaskbar(box.get());  // for a window manager that lists transient windows too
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
