// Forms: top-level windows with a menu bar over a fixed client area, activation, printing.
#include "platform/form.h"

#include "platform/controls.h"
#include "platform/widgets_p.h"

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace platform {

namespace {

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

FormWidget::FormWidget(Form& form) : form_(form) {
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);  // what is taken is the form's to say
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
    if (form_.onKeyDown) form_.onKeyDown(keyCode(e), shiftState(e->modifiers()));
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
    QMetaObject::invokeMethod(this, [this, paths = droppedFiles(e->mimeData())] {
        if (form_.onDropFiles && form_.isLoaded()) form_.onDropFiles(paths);
    }, Qt::QueuedConnection);
}

// ---- the form --------------------------------------------------------------------------

Form::Form(const FormStyle& style) : window_(new FormWidget(*this)), backColor_(rgb(0, 0, 0)) {
    Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint;
    flags |= style.inTaskbar ? Qt::Window : Qt::Tool;
    if (style.minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    window_->setWindowFlags(flags);
    window_->setAttribute(Qt::WA_QuitOnClose, false);
    // The classic default for forms and their controls: the dialog font at 8 points.
    window_->setFont(QFont("MS Sans Serif", 8));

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
    bar->addMenu(QString::fromStdString(caption));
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
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window_->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window_->move(frame.topLeft());
        }
        placed_ = true;
    }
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
    // The owner hears of it once this handler is over; by then the form may be gone
    // already, together with whoever owned it.
    QMetaObject::invokeMethod(qApp, [this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired() || !onUnloaded) return;
        const auto unloaded = onUnloaded;  // the owner may discard this form from it
        unloaded();
    }, Qt::QueuedConnection);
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
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.exec();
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
