// The game's look over the toolkit's own style: where the keyboard is, shown plainly.
#include "platform/widgets_p.h"

#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <vector>

namespace platform {

namespace {

// The toolkit's style with two classic cues: the dotted rectangle round whatever holds
// the focus, and the highlighted title of a menu bar that holds the keyboard.
class GameStyle final : public QProxyStyle {
public:
    explicit GameStyle(QStyle* base) : QProxyStyle(base) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameFocusRect) {
            drawFocusDots(painter, option->rect);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // A menu bar the player entered with Alt, or went back to with Escape, has the
        // focus and a title chosen but no menu open: the title shows as it does with
        // its menu open, so that the player sees where the keys go.
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuBarItem && item && (item->state & State_Selected) && !(item->state & State_Sunken) &&
            qobject_cast<const QMenuBar*>(widget) && widget->hasFocus()) {
            QStyleOptionMenuItem held(*item);
            held.state |= State_Sunken;
            QProxyStyle::drawControl(element, &held, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
        // A button with the focus: the dotted rectangle round its caption, just inside its bevel.
        if (element == CE_PushButton && (option->state & State_HasFocus))
            drawFocusDots(painter, option->rect.adjusted(3, 3, -3, -3));
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        // A drop-down list with the focus: the dotted rectangle round the entry it shows.
        // An editable one has its text field, which draws its own over the entry.
        const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (control == CC_ComboBox && box && !box->editable && (option->state & State_HasFocus)) {
            const QRect field = proxy()->subControlRect(CC_ComboBox, option, SC_ComboBoxEditField, widget);
            drawFocusDots(painter, field.adjusted(-1, 1, 1, -1));
        }
    }
};

}  // namespace

// The rectangle's edge in dots, black and white by turns: on a light face it reads as the
// classic dotted line, and on any colour beneath half of the dots stand out.
void drawFocusDots(QPainter* painter, const QRect& rect) {
    if (rect.width() < 2 || rect.height() < 2) return;
    std::vector<QPoint> dark, light;
    const auto dot = [&](int x, int y) {
        ((x + y) & 1 ? light : dark).push_back(QPoint(x, y));
    };
    for (int x = rect.left(); x <= rect.right(); ++x) {
        dot(x, rect.top());
        dot(x, rect.bottom());
    }
    for (int y = rect.top() + 1; y < rect.bottom(); ++y) {
        dot(rect.left(), y);
        dot(rect.right(), y);
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(Qt::black, 0));
    painter->drawPoints(dark.data(), int(dark.size()));
    painter->setPen(QPen(Qt::white, 0));
    painter->drawPoints(light.data(), int(light.size()));
    painter->restore();
}

void useGameStyle() {
    if (dynamic_cast<GameStyle*>(QApplication::style())) return;
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    QApplication::setStyle(new GameStyle(base));
}

}  // namespace platform
