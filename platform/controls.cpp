// Controls over Qt widgets: geometry in twips, the persistent canvas, labels and buttons.
#include "platform/controls.h"

#include "platform/form.h"
#include "platform/widgets_p.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace platform {

// ---- widgets ---------------------------------------------------------------------------

QColor toQColor(Colour c) {
    // With the top bit set, the low byte is an index into the application palette, not a colour.
    // An index with no case of its own falls back to the window colour.
    if (c & 0x80000000u) {
        const QPalette pal = QApplication::palette();
        switch (c & 0xFF) {
        case 0x05: return pal.color(QPalette::Base);        // window background
        case 0x08: return pal.color(QPalette::Text);        // window text
        case 0x0F: return pal.color(QPalette::Button);      // button face
        case 0x12: return pal.color(QPalette::ButtonText);  // button text
        default: return pal.color(QPalette::Window);
        }
    }
    // Red sits in the lowest byte and blue in the third, so 0x0000FF is pure red and 0xFF0000 pure
    // blue.
    return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
}

// The base class runs first because QWidget's own handler ignores the event; accepting it
// afterwards stops the press from travelling on to the parent. A press of another button clears
// pressed_, so it also cancels a click begun with the left one.
template <class Base>
void ControlWidget<Base>::mousePressEvent(QMouseEvent* e) {
    Base::mousePressEvent(e);
    pressed_ = e->button() == Qt::LeftButton;
    e->accept();
}

// A click needs both halves: a left press that began here and a left release still inside the
// widget. Dragging off before letting go calls nothing.
template <class Base>
void ControlWidget<Base>::mouseReleaseEvent(QMouseEvent* e) {
    Base::mouseReleaseEvent(e);
    const bool inside = this->rect().contains(e->position().toPoint());
    if (pressed_ && e->button() == Qt::LeftButton && inside && onClick) onClick();
    pressed_ = false;
    e->accept();
}

// Accepted whatever the base class decided, so a key pressed here does not reach the parent widget
// as well.
template <class Base>
void ControlWidget<Base>::keyPressEvent(QKeyEvent* e) {
    Base::keyPressEvent(e);
    e->accept();
}

// Draws the `source` part of the picture, in full-size picture pixels, stretched over `target`.
// Source parts outside the picture are cut, and the target shrinks to match. With source (-10, 0,
// 20, 10) and target (0, 0, 40, 20) the scale is 2, the clipped source is (0, 0, 10, 10), and it
// lands on (20, 0, 20, 20), leaving the left half untouched.
void drawPictureRect(QPainter& p, const Picture& pic, QRectF target, QRectF source) {
    const Picture::Data* d = pic.data();
    // The source size is a divisor below, so an empty or negative one must be turned away here.
    if (!d || source.width() <= 0 || source.height() <= 0 || target.isEmpty()) return;
    const QRectF whole(QPointF(0, 0), QSizeF(d->full));
    const QRectF inside = source.intersected(whole);
    if (inside.isEmpty()) return;
    // Map the clipped source back onto the part of the target it covers.
    const double sx = target.width() / source.width(), sy = target.height() / source.height();
    const QRectF to(target.x() + (inside.x() - source.x()) * sx, target.y() + (inside.y() - source.y()) * sy,
                    inside.width() * sx, inside.height() * sy);
    // The pixels may be held at a lower resolution than the picture's full size.
    const double hx = double(d->pixels.width()) / d->full.width();
    // For a 200 by 100 picture held as 100 by 50 pixels both factors are 0.5, so a source x of 40
    // reads from pixel 20.
    const double hy = double(d->pixels.height()) / d->full.height();
    const QRectF from(inside.x() * hx, inside.y() * hy, inside.width() * hx, inside.height() * hy);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(to, d->pixels, from);
}

PictureBoxWidget::PictureBoxWidget(QWidget* parent) : ControlWidget<QFrame>(parent) {
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setLineWidth(PictureBox::kBorderPixels);
    back = QApplication::palette().color(QPalette::Button);
    setFocusPolicy(Qt::StrongFocus);
}

// Returns the canvas, building it on first use and again when the inner size or the screen's pixel
// ratio changes. It is held in device pixels: an inner area of 100 by 50 at ratio 1.5 gives 150 by
// 75. As the ratio is set on the image, painters still work in logical coordinates.
QImage& PictureBoxWidget::canvas() {
    const QSize inner = contentsRect().size();
    const qreal ratio = devicePixelRatioF();
    if (canvas_.isNull() || canvas_.devicePixelRatio() != ratio ||
        canvas_.size() != (QSizeF(inner) * ratio).toSize()) {
        QImage fresh((QSizeF(inner) * ratio).toSize(), QImage::Format_RGB32);
        fresh.setDevicePixelRatio(ratio);
        fresh.fill(back);
        // An older canvas already contains the box's picture, so it alone is carried over, from
        // the top-left; what no longer fits is lost and new room shows the back colour. The
        // picture is drawn only when there is nothing to carry over.
        if (!canvas_.isNull()) {
            QPainter p(&fresh);
            p.drawImage(QPointF(0, 0), canvas_);
        } else if (!own.isNull()) {
            QPainter p(&fresh);
            drawPictureRect(p, own, QRectF(QPointF(0, 0), QSizeF(own.data()->full)),
                            QRectF(QPointF(0, 0), QSizeF(own.data()->full)));
        }
        canvas_ = std::move(fresh);
    }
    return canvas_;
}

// Dropping the image is enough: the next paint or canvas() call starts again from the back colour
// and the box's own picture.
void PictureBoxWidget::wipe() {
    canvas_ = QImage();
    update();
}

// A canvas, once made, is the whole content. Until then the back colour and picture are drawn
// directly, so a box that is merely shown needs no canvas.
void PictureBoxWidget::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    QPainter p(this);
    const QRect inner = contentsRect();
    p.setClipRect(inner);
    if (hasCanvas()) {
        p.drawImage(inner.topLeft(), canvas_);
    } else {
        p.fillRect(inner, back);
        if (!own.isNull())
            drawPictureRect(p, own, QRectF(inner.topLeft(), QSizeF(own.data()->full)),
                            QRectF(QPointF(0, 0), QSizeF(own.data()->full)));
    }
    // The focus shows over the picture, just inside the border; it is no part of what
    // the box holds.
    if (hasFocus()) drawFocusDots(&p, inner.adjusted(1, 1, -1, -1));
}

void PictureBoxWidget::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    if (hasCanvas()) canvas();  // keep what was painted, on a canvas of the new size
}

ImageWidget::ImageWidget(QWidget* parent) : ControlWidget<QWidget>(parent) {}

void ImageWidget::paintEvent(QPaintEvent*) {
    if (picture.isNull()) return;
    QPainter p(this);
    const QSizeF full(picture.data()->full);
    drawPictureRect(p, picture, QRectF(QPointF(0, 0), full), QRectF(QPointF(0, 0), full));
}

LabelWidget::LabelWidget(QWidget* parent) : ControlWidget<QLabel>(parent), designed(font()) {}

// Chooses the font to draw with, starting from `designed` each time so that reductions never add
// up. A caption slightly too wide for a fixed-size label gets a font one pixel smaller, but only
// if that makes it fit: with 60 pixels of room, a text 62 wide that shrinks to 59 is reduced,
// while one that shrinks to 61 keeps the designed font.
void LabelWidget::showFont() {
    QFont shown = designed;
    if (!fitsItself) {
        // The blanks that end a caption draw nothing, so they need no room.
        QString visible = text();
        qsizetype end = visible.size();
        while (end > 0 && visible.at(end - 1).isSpace()) --end;
        visible.truncate(end);
        // A bordered label keeps half an x of room before its text.
        const int room = contentsRect().width() - (frameWidth() > 0 ? QFontMetrics(designed).horizontalAdvance('x') / 2 : 0);
        if (QFontMetrics(designed).horizontalAdvance(visible) > room) {
            QFont smaller = designed;
            // QFontInfo gives the size in pixels even when the font was set in points, where
            // QFont::pixelSize() would return -1.
            smaller.setPixelSize(QFontInfo(designed).pixelSize() - 1);
            if (QFontMetrics(smaller).horizontalAdvance(visible) <= room) shown = smaller;
        }
    }
    if (font() != shown) setFont(shown);
}

ButtonWidget::ButtonWidget(QWidget* parent) : QPushButton(parent) {
    setAutoDefault(false);
    // The clicked signal covers the mouse, the space bar, the access key and click() below, so all
    // of them reach onClick by one route.
    connect(this, &QPushButton::clicked, this, [this] {
        if (onClick) onClick();
    });
}

void ButtonWidget::keyPressEvent(QKeyEvent* e) {
    // Enter presses the focused button as the space bar does; held down, it presses once.
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // The keypad's Enter carries the keypad modifier, which is masked out so that both keys count.
    // Enter with Ctrl, Shift or Alt goes to the base class.
    if (enter && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (!e->isAutoRepeat()) click();
    } else {
        QPushButton::keyPressEvent(e);
    }
    e->accept();
}

// ---- controls --------------------------------------------------------------------------

Control::Control(QWidget* widget) : widget_(widget) {
    // A control shows its own default pointer, the arrow, never the one its form shows.
    widget_->setCursor(Qt::ArrowCursor);
    // A child added to a window that is already on screen stays hidden until shown; this matches
    // visible_, which starts true.
    widget_->show();
}

// The control owns its widget, though the widget also has a Qt parent that would delete it. The
// control must therefore be destroyed before that parent.
Control::~Control() { delete widget_; }

// The right and bottom edges are converted, not the width and height, and summed in double so that
// adding floats loses nothing. A negative size becomes zero. placed() comes last because a label
// measures its new width there.
void Control::place() {
    const int x = pixelEdge(left_), y = pixelEdge(top_);
    const int right = pixelEdge(double(left_) + double(width_));
    const int bottom = pixelEdge(double(top_) + double(height_));
    widget_->setGeometry(x, y, std::max(0, right - x), std::max(0, bottom - y));
    placed();
}

void Control::fitPixels(int width, int height) {
    width_ = float(width) * kTwipsPerPixel;
    height_ = float(height) * kTwipsPerPixel;
    place();
}

void Control::setLeft(float v) { left_ = v; place(); }
void Control::setTop(float v) { top_ = v; place(); }
void Control::setWidth(float v) { width_ = v; place(); }
void Control::setHeight(float v) { height_ = v; place(); }

// All four values are stored before the single place(), so the widget never passes through a
// half-changed rectangle.
void Control::Move(float left, float top, float width, float height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    place();
}

// visible_ records what was asked for; Qt's own isVisible() would also be false whenever the form
// is hidden.
void Control::setVisible(bool on) {
    visible_ = on;
    widget_->setVisible(on);
}

void Control::setEnabled(bool on) {
    enabled_ = on;
    widget_->setEnabled(on);
}

void Control::SetFocus() { widget_->setFocus(Qt::OtherFocusReason); }

// Runs while the owner is still under construction, so the pointer is only stored here and first
// used on a click. The owner's onClick is looked up at that moment, so it may be set or replaced
// later.
template <class W>
W* made(Form& form, Control* owner) {
    auto* w = new W(form.client());
    w->onClick = [owner] {
        if (owner->onClick) owner->onClick();
    };
    return w;
}

PictureBox::PictureBox(Form& form) : Control(made<PictureBoxWidget>(form, this)) {}

PictureBoxWidget* PictureBox::box() const { return static_cast<PictureBoxWidget*>(widget()); }

// The border is added on both sides: a 100 by 60 picture makes a 104 by 64 box. Turning this off,
// or having no picture, leaves the size as it is.
void PictureBox::setAutoSize(bool on) {
    autoSize_ = on;
    if (on && !picture_.isNull())
        fitPixels(picture_.pixelWidth() + 2 * kBorderPixels, picture_.pixelHeight() + 2 * kBorderPixels);
}

Colour PictureBox::BackColor() const { return fromQColor(box()->back); }

// An existing canvas keeps its pixels; the new colour shows there only after a wipe, or in room
// gained by a resize.
void PictureBox::setBackColor(Colour c) {
    box()->back = toQColor(c);
    box()->update();
}

void PictureBox::setMousePointer(Pointer p) {
    // The box's default pointer is the arrow, and a custom pointer without a pointer
    // picture shows the arrow too. Only the form's own surface shows the icon pointer.
    Q_ASSERT(p != Pointer::Icon);
    (void)p;
    widget()->setCursor(Qt::ArrowCursor);
}

void PictureBox::setPicture(Picture p) {
    picture_ = std::move(p);
    box()->own = picture_;
    // Passing the stored flag changes no setting; it refits an auto-sizing box to the new picture.
    setAutoSize(autoSize_);
    // Like a wipe, a new picture replaces what was painted.
    box()->wipe();
}

void PictureBox::Cls() { box()->wipe(); }

// Paints on the canvas rather than the widget, so the result survives later repaints. A null
// picture returns before canvas() is called and so does not create one.
void PictureBox::PaintPicture(const Picture& pic, float x1, float y1, float w1, float h1, float x2, float y2,
                              float w2, float h2) {
    if (pic.isNull()) return;
    QPainter p(&box()->canvas());
    const auto px = [](float t) { return double(t) / kTwipsPerPixel; };
    drawPictureRect(p, pic, QRectF(px(x1), px(y1), px(w1), px(h1)), QRectF(px(x2), px(y2), px(w2), px(h2)));
    p.end();
    box()->update();
}

// Reads the canvas, creating it if need be, so a box never painted on still answers with its back
// colour or picture. Pixels are addressed in device units: at ratio 2, logical pixel 10 is read at
// 20. A point outside gives Colour(-1).
Colour PictureBox::Point(float x, float y) const {
    const QImage& c = box()->canvas();
    const qreal r = c.devicePixelRatio();
    const QPoint at(int(double(x) / kTwipsPerPixel * r), int(double(y) / kTwipsPerPixel * r));
    if (!c.rect().contains(at)) return Colour(-1);
    return fromQColor(c.pixelColor(at));
}

Image::Image(Form& form) : Control(made<ImageWidget>(form, this)) {}

void Image::setPicture(Picture p) {
    picture_ = std::move(p);
    auto* w = static_cast<ImageWidget*>(widget());
    w->picture = picture_;
    w->update();
}

LabelWidget* Label::label() const { return static_cast<LabelWidget*>(widget()); }

Label::Label(Form& form) : Control(made<LabelWidget>(form, this)) {
    auto* w = label();
    // A label is drawn on its form's surface, beneath the controls that have windows.
    w->lower();
    fontName_ = namedFamily(w->font()).toStdString();
    fontSize_ = float(w->font().pointSizeF());
    w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Otherwise QLabel would guess the format and render a caption that looks like markup as rich
    // text.
    w->setTextFormat(Qt::PlainText);
    // Puts the stored default into the palette; without it the text would follow the desktop theme
    // while ForeColor() reported black.
    setForeColor(foreColor_);
}

// The order matters: showFont() reads fitsItself, and the size hint depends on the font it sets.
// fitPixels() leads back to showFont() through placed(), which settles at once because an
// auto-sizing label always uses the designed font.
void Label::refit() {
    LabelWidget* w = label();
    w->fitsItself = autoSize_;
    w->showFont();
    if (autoSize_) {
        const QSize hint = w->sizeHint();
        fitPixels(hint.width(), hint.height());
    }
    w->update();
}

// A new width changes the room for the text, so the font is chosen afresh.
void Label::placed() { label()->showFont(); }

void Label::setCaption(const std::string& text) {
    caption_ = text;
    static_cast<QLabel*>(widget())->setText(QString::fromStdString(singleLine_ ? legible(text) : text));
    refit();
}

// Stores the caption again so that the shown text is rebuilt from the original. The argument is
// caption_ itself, and std::string allows assigning a string to itself.
void Label::setSingleLine(bool on) {
    singleLine_ = on;
    setCaption(caption_);
}

void Label::setAutoSize(bool on) {
    autoSize_ = on;
    refit();
}

void Label::setAlignment(Alignment a) {
    const Qt::Alignment h = a == Alignment::Center ? Qt::AlignHCenter
                            : a == Alignment::Right ? Qt::AlignRight
                                                    : Qt::AlignLeft;
    static_cast<QLabel*>(widget())->setAlignment(h | Qt::AlignTop);
}

// Auto-fill paints with the palette's window colour, which the constructor leaves alone, so the
// stored back colour is applied here.
void Label::setBackStyle(BackStyle s) {
    widget()->setAutoFillBackground(s == BackStyle::Opaque);
    setBackColor(backColor_);
}

void Label::setBorder(bool single) {
    auto* w = static_cast<QLabel*>(widget());
    w->setFrameStyle(single ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
    w->setLineWidth(1);
    // The frame takes room from the text and adds to the size hint, so both the font and an
    // automatic size may change.
    refit();
}

void Label::setForeColor(Colour c) {
    foreColor_ = c;
    QPalette pal = widget()->palette();
    pal.setColor(QPalette::WindowText, toQColor(c));
    widget()->setPalette(pal);
}

void Label::setBackColor(Colour c) {
    backColor_ = c;
    QPalette pal = widget()->palette();
    pal.setColor(QPalette::Window, toQColor(c));
    widget()->setPalette(pal);
}

void Label::setFontName(const std::string& name) {
    fontName_ = name;
    label()->designed.setFamilies(drawnFamilies(QString::fromStdString(name)));
    refit();
}

// The size goes to `designed`, not to the widget's font, which may be a pixel smaller. FontSize()
// thus returns what was asked for.
void Label::setFontSize(float points) {
    fontSize_ = points;
    label()->designed.setPointSizeF(points);
    refit();
}

void Label::setFontBold(bool on) {
    fontBold_ = on;
    label()->designed.setBold(on);
    refit();
}

CommandButton::CommandButton(Form& form) : Control(made<ButtonWidget>(form, this)) {}

void CommandButton::setCaption(const std::string& text) {
    caption_ = text;
    static_cast<QPushButton*>(widget())->setText(QString::fromStdString(text));
}

}  // namespace platform

#include "platform/qt_access.h"

namespace platform {

// The returned image shares its pixels until either side writes, so later painting in the box does
// not alter it.
QImage canvasImage(const PictureBox& box) {
    return static_cast<PictureBoxWidget*>(box.widget())->canvas();
}

QImage pictureImage(const Picture& pic) { return pic.data() ? pic.data()->pixels : QImage(); }

Picture pictureFromImage(const QImage& image) { return pictureFromImage(image, image.size()); }

// `full` is the size the picture claims, which may exceed that of `pixels`; drawing scales between
// them. Images with transparency are converted to premultiplied form, others are passed on in
// their own format.
Picture pictureFromImage(const QImage& pixels, QSize full) {
    return makePicture(pixels.hasAlphaChannel() ? pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied) : pixels,
                       full);
}

}  // namespace platform
