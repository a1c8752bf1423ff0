// The game's own title bars, for desktops where the toolkit would draw them itself.
#include "platform/widgets_p.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// Sizes in the bar's own pixels.
constexpr int kBarHeight = 20;
constexpr int kButtonWidth = 16;
constexpr int kButtonHeight = 14;
constexpr int kButtonTop = (kBarHeight - kButtonHeight) / 2;
constexpr int kIconSide = 16;
constexpr int kEdge = 2;  // room left of the icon and right of the last button

// The classic colours: a navy bar with a white caption for the window the player is in, a
// grey one for the others; buttons with a light grey face and a bevel.
const QColor kActiveBar(0, 0, 128);
const QColor kInactiveBar(128, 128, 128);
const QColor kActiveCaption(255, 255, 255);
const QColor kInactiveCaption(224, 224, 224);
const QColor kFace(192, 192, 192);
const QColor kLight(255, 255, 255);
const QColor kShadow(128, 128, 128);
const QColor kDark(0, 0, 0);

enum class Glyph { Minimise, Close };

// One button of the bar: a raised face that sinks while pressed, and its glyph.
class BarButton final : public QAbstractButton {
public:
    BarButton(Glyph glyph, QWidget* bar) : QAbstractButton(bar), glyph_(glyph) {
        setFocusPolicy(Qt::NoFocus);  // the window's tab stops are its controls alone
        setFixedSize(kButtonWidth, kButtonHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = rect();
        const bool down = isDown();
        p.fillRect(r, kFace);
        // The bevel: light above and to the left, dark below and to the right; swapped
        // while the button is held down.
        p.setPen(down ? kDark : kLight);
        p.drawLine(r.topLeft(), r.topRight() - QPoint(1, 0));
        p.drawLine(r.topLeft(), r.bottomLeft() - QPoint(0, 1));
        p.setPen(down ? kLight : kDark);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        p.setPen(down ? kFace : kShadow);
        p.drawLine(r.bottomLeft() + QPoint(1, -1), r.bottomRight() - QPoint(1, 1));
        p.drawLine(r.topRight() + QPoint(-1, 1), r.bottomRight() - QPoint(1, 1));

        const QPoint shift = down ? QPoint(1, 1) : QPoint(0, 0);
        if (glyph_ == Glyph::Minimise) {
            p.fillRect(QRect(QPoint(4, 9) + shift, QSize(6, 2)), kDark);
        } else {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(kDark, 1.5, Qt::SolidLine, Qt::FlatCap));
            const QPointF c = QRectF(r).center() + shift;
            p.drawLine(c + QPointF(-3.5, -3), c + QPointF(3.5, 3));
            p.drawLine(c + QPointF(-3.5, 3), c + QPointF(3.5, -3));
        }
    }

private:
    Glyph glyph_;
};

// The bar over the top of a window: the window's icon, its caption, its buttons. Pressing
// the bar elsewhere than on a button moves the window along with the pointer.
class TitleBar final : public QWidget {
public:
    TitleBar(QWidget* window, bool minimise) : QWidget(window) {
        setObjectName("titleBar");
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
        if (minimise) {
            auto* button = new BarButton(Glyph::Minimise, this);
            button->setObjectName("minimise");
            button->setToolTip(tr("Minimise"));
            connect(button, &QAbstractButton::clicked, window, &QWidget::showMinimized);
            buttons_.push_back(button);
        }
        auto* close = new BarButton(Glyph::Close, this);
        close->setObjectName("close");
        close->setToolTip(tr("Close"));
        connect(close, &QAbstractButton::clicked, window, &QWidget::close);
        buttons_.push_back(close);
        window->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Resize: place(); break;
        case QEvent::WindowTitleChange:
        case QEvent::WindowIconChange:
        case QEvent::ActivationChange: update(); break;
        default: break;
        }
        return QWidget::eventFilter(watched, e);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const bool active = window()->isActiveWindow();
        p.fillRect(rect(), active ? kActiveBar : kInactiveBar);
        int left = kEdge;
        const QIcon icon = window()->windowIcon();
        if (!icon.isNull()) {
            const QRect at(left, (kBarHeight - kIconSide) / 2, kIconSide, kIconSide);
            icon.paint(&p, at);
            left = at.right() + 1 + 3;
        }
        const int right = buttons_.front()->x() - 3;
        QFont font = window()->font();
        font.setBold(true);
        p.setFont(font);
        p.setPen(active ? kActiveCaption : kInactiveCaption);
        const QRect room(left, 0, std::max(0, right - left), kBarHeight);
        const QString caption = QFontMetrics(font).elidedText(window()->windowTitle(), Qt::ElideRight, room.width());
        p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        if (QWindow* handle = window()->windowHandle()) handle->startSystemMove();
        e->accept();
    }

private:
    // Across the top of the window, the buttons at its right end, close last.
    void place() {
        setGeometry(0, 0, window()->width(), kBarHeight);
        int x = width() - kEdge;
        for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
            x -= kButtonWidth;
            (*it)->move(x, kButtonTop);
            x -= it == buttons_.rbegin() ? 2 : 0;  // the close button stands a little apart
        }
    }

    std::vector<QAbstractButton*> buttons_;
};

}  // namespace

bool drawsOwnTitleBars() { return QGuiApplication::platformName().startsWith("wayland"); }

void addOwnTitleBar(QWidget* window, bool minimise) {
    // The toolkit draws no frame of its own around a frameless window, and asks the
    // compositor for none either. It keeps a window frameless only when the window's
    // frame is not customised as well.
    window->setWindowFlags((window->windowFlags() & ~Qt::CustomizeWindowHint) | Qt::FramelessWindowHint);
    const QMargins around = window->contentsMargins();
    window->setContentsMargins(around.left(), around.top() + kBarHeight, around.right(), around.bottom());
    new TitleBar(window, minimise);
}

}  // namespace platform
