// Private to the platform: the Qt side of pictures and controls.
#pragma once

#include "platform/basics.h"
#include "platform/picture.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <cmath>
#include <functional>

namespace platform {

struct Picture::Data {
    QImage pixels;   // possibly held at a lower resolution than `full`
    QSize full;      // the picture's own size in pixels, upright
    QImage doubled;  // the same picture at twice its full size, where the game ships one
};

using loader::kHeldMaxSide;

Picture makePicture(QImage pixels, QSize full);

// The families a font the game names by `family` is drawn in. A family that is not
// installed but has stand-ins is drawn in them, from the first one installed on: asked for
// by its own name, the toolkit would first search the system for its nearest match, only
// to settle on the same stand-in.
QStringList drawnFamilies(const QString& family);
// The family the game named for a font drawn in `font`'s families.
QString namedFamily(const QFont& font);

// While one lives (a picture is loading, and the event loop runs only to keep the windows
// painted), the game's timers fire no ticks and what is posted with postWhenFree waits; the
// ticks due meanwhile, and what waited, come when the last one goes.
struct TimersHeld {
    TimersHeld();
    ~TimersHeld();
    TimersHeld(const TimersHeld&) = delete;
    TimersHeld& operator=(const TimersHeld&) = delete;
};

// Runs `f` from the event loop once the handler that posts it is over and nothing holds the
// game's timers: never inside a handler that is still waiting for a picture. Nothing runs
// if `context` goes first.
void postWhenFree(QObject* context, std::function<void()> f);

class Form;

// A twips coordinate as a pixel edge.
inline int pixelEdge(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }

// A colour value, or one of the system's colours when its top bit is set.
QColor toQColor(Colour c);
inline Colour fromQColor(QColor c) { return rgb(c.red(), c.green(), c.blue()); }

// Draws `pic`'s source rectangle (pixels of its full size) over `target`, in `canvas`'s own
// pixels (premultiplied ARGB or RGB32), each edge rounded to the nearest whole pixel. Every
// pixel drawn is the average of the held pixels it covers. Nothing is drawn for parts of
// the source beyond the picture's edges, nor for transparent pixels.
void drawPicture(QImage& canvas, const Picture& pic, QRectF target, QRectF source);

// Where a widget's edges fall among its window's device pixels, for a painter that has
// just begun on it: at a fractional scale a widget starts between two device pixels, and
// each of its edges goes to the nearest one, halves forward, as the toolkit fills them.
// Positions are counted from the device pixel the widget's top-left edge goes to.
class DeviceGrid {
public:
    DeviceGrid(const QPainter& p, qreal ratio);
    // The device pixel edge of a logical edge, across and down.
    int x(qreal logical) const { return whole(origin_.x() + logical * ratio_) - whole(origin_.x()); }
    int y(qreal logical) const { return whole(origin_.y() + logical * ratio_) - whole(origin_.y()); }
    QRect rect(const QRect& logical) const {
        return QRect(QPoint(x(logical.left()), y(logical.top())),
                     QPoint(x(logical.left() + logical.width()) - 1, y(logical.top() + logical.height()) - 1));
    }
    // Turns the painter to these device pixels, one unit each.
    void apply(QPainter& p) const;

private:
    static int whole(qreal v) { return int(std::floor(v + 0.5)); }
    qreal ratio_;
    QPointF origin_;
};

// The game's look over the toolkit's style, put in place by the first form: the focus
// shows as a dotted rectangle from the moment a window opens, and a menu bar that holds
// the keyboard highlights its title.
void useGameStyle();
// The dotted rectangle that marks the focus, just inside `rect`'s edge.
void drawFocusDots(QPainter* painter, const QRect& rect);

// Clicks are a press and a release inside the control; key presses stop at the control
// and never reach its form.
template <class Base>
class ControlWidget : public Base {
public:
    using Base::Base;
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool pressed_ = false;
};

class PictureBoxWidget final : public ControlWidget<QFrame> {
public:
    explicit PictureBoxWidget(QWidget* parent);
    QColor back;
    Picture own;  // the box's own picture, shown beneath what is painted
    // The persistent canvas over the inner area, at the screen's pixel ratio; made on first use.
    QImage& canvas();
    // The box's size as laid out, in logical pixels, not yet rounded to whole ones.
    void setSpan(QSizeF logical);
    bool hasCanvas() const { return !canvas_.isNull(); }
    void wipe();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    // The canvas's size: the most device pixels the inner area covers wherever in the
    // window the box stands, so that a box that moves keeps a canvas that fills it. (The
    // edges of a box 1000 twips wide fall 66 or 67 pixels apart, by where it stands.)
    QSize canvasSize() const;
    QSizeF span_;
    void drawBorder(QPainter& p, const DeviceGrid& grid) const;
    QImage canvas_;
};

class ImageWidget final : public ControlWidget<QWidget> {
public:
    explicit ImageWidget(QWidget* parent);
    void setPicture(Picture p);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    Picture picture_;
    QImage drawn_;  // the picture at the screen's device pixels, made when first shown
};

// A label shows its caption in the font it was given. When it keeps a fixed size and the
// stand-in font draws the caption wider than the box, it shows it one pixel size
// smaller, provided that makes it fit: the classic font was narrower, and the box was
// laid out around it. A caption too long for either size stays as it is, cut at the edge.
class LabelWidget final : public ControlWidget<QLabel> {
public:
    explicit LabelWidget(QWidget* parent);
    QFont designed;  // the font as stored, one piece at a time
    bool fitsItself = false;
    void showFont();
};

// A button clicks by the mouse, by its access key, and by the space bar or Enter while it
// has the focus.
class ButtonWidget final : public QPushButton {
public:
    explicit ButtonWidget(QWidget* parent);
    std::function<void()> onClick;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// The client area of a form: its back colour and its own persistent surface for Print.
class ClientArea final : public QWidget {
public:
    explicit ClientArea(QWidget* parent);
    QColor back;
    QImage surface;
    QPointF printAt;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// On Wayland the toolkit's own title bar offers to maximise every window, resizable or not,
// and the compositor may draw none: there the game draws the title bars of its windows and
// message boxes itself.
bool drawsOwnTitleBars();
// Turns the toolkit's frame off for `window` and puts the game's title bar over its top
// edge, with its icon, its caption, a minimise button where `minimise` says so, and the
// close button; what the window holds moves down by the bar's height. Made before the
// window is first shown.
void addOwnTitleBar(QWidget* window, bool minimise);

class FormWidget final : public QWidget {
public:
    explicit FormWidget(Form& form);
    // Centres the window, frame included, on the screen. Until the window manager has
    // framed it, the frame of the window framed last stands in for its own.
    void centre();
    bool awaitingFrame = false;  // centre again once the window manager reports the frame

protected:
    void changeEvent(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    Form& form_;
};

}  // namespace platform
