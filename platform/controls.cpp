// Controls over Qt widgets: geometry in twips, the persistent canvas, labels and buttons.
#include "platform/controls.h"

#include "platform/averaged.h"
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

void drawPicture(QImage& canvas, const Picture& pic, QRectF target, QRectF source) {
    const Picture::Data* d = pic.data();
    Q_ASSERT(canvas.format() == QImage::Format_RGB32 || canvas.format() == QImage::Format_ARGB32_Premultiplied);
    if (!d || d->pixels.isNull() || source.width() <= 0 || source.height() <= 0) return;
    const auto whole = [](double v) { return int(std::floor(v + 0.5)); };
    const int left = whole(target.left()), top = whole(target.top());
    const int right = whole(target.right()), bottom = whole(target.bottom());
    if (left >= right || top >= bottom) return;
    const QRectF inside = source.intersected(QRectF(QPointF(0, 0), QSizeF(d->full)));
    if (inside.isEmpty()) return;
    // The part of the destination that the picture itself covers, in whole pixels.
    const double sx = (right - left) / source.width(), sy = (bottom - top) / source.height();
    const PixelRect dest{whole(left + (inside.left() - source.left()) * sx), whole(top + (inside.top() - source.top()) * sy),
                         whole(left + (inside.right() - source.left()) * sx),
                         whole(top + (inside.bottom() - source.top()) * sy)};
    // The pixels may be held at another resolution than the picture's full size. Where the
    // canvas shows more pixels for each of the picture's than they hold, the doubled
    // pixels serve, if there are any.
    const double wanted = std::max(sx, sy);
    const bool doubled = !d->doubled.isNull() && wanted > double(d->pixels.width()) / d->full.width() + 1e-6;
    QImage held = doubled ? d->doubled : d->pixels;
    const double hx = double(held.width()) / d->full.width(), hy = double(held.height()) / d->full.height();
    const SpanRect span{inside.left() * hx, inside.top() * hy, inside.right() * hx, inside.bottom() * hy};
    if (held.format() != QImage::Format_RGB32 && held.format() != QImage::Format_ARGB32_Premultiplied)
        held.convertTo(held.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    const PixelsIn from{reinterpret_cast<const std::uint32_t*>(held.constBits()), held.width(), held.height(),
                        held.bytesPerLine() / 4, held.format() == QImage::Format_RGB32};
    const PixelsOut to{reinterpret_cast<std::uint32_t*>(canvas.bits()), canvas.width(), canvas.height(),
                       canvas.bytesPerLine() / 4};
    drawAveraged(to, dest, from, span);
}

DeviceGrid::DeviceGrid(const QPainter& p, qreal ratio)
    : ratio_(ratio), origin_(p.deviceTransform().map(QPointF(0, 0))) {}

void DeviceGrid::apply(QPainter& p) const {
    // Logical units of the widget are `ratio` device pixels from its own origin, which
    // lies between device pixels; the grid starts at the whole device pixel nearest it.
    const qreal dx = whole(origin_.x()) - origin_.x(), dy = whole(origin_.y()) - origin_.y();
    p.setWorldTransform(QTransform(1 / ratio_, 0, 0, 1 / ratio_, dx / ratio_, dy / ratio_));
}

PictureBoxWidget::PictureBoxWidget(QWidget* parent) : ControlWidget<QFrame>(parent) {
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setLineWidth(PictureBox::kBorderPixels);
    back = QApplication::palette().color(QPalette::Button);
    setFocusPolicy(Qt::StrongFocus);
}

QSize PictureBoxWidget::canvasSize() const {
    const QSizeF span = span_.isEmpty() ? QSizeF(size()) : span_;
    const qreal ratio = devicePixelRatioF();
    const auto most = [&](qreal logical) {
        const qreal inner = std::ceil(logical - 1e-6) - 2 * frameWidth();
        return std::max(0, int(std::ceil(inner * ratio - 1e-6)));
    };
    return QSize(most(span.width()), most(span.height()));
}

void PictureBoxWidget::setSpan(QSizeF logical) {
    span_ = logical;
    if (hasCanvas()) canvas();  // keep what was painted, on a canvas of the new size
}

QImage& PictureBoxWidget::canvas() {
    const qreal ratio = devicePixelRatioF();
    if (canvas_.isNull() || canvas_.devicePixelRatio() != ratio || canvas_.size() != canvasSize()) {
        QImage fresh(canvasSize(), QImage::Format_RGB32);
        fresh.setDevicePixelRatio(ratio);
        fresh.fill(back);
        if (!canvas_.isNull()) {
            QPainter p(&fresh);
            p.drawImage(QPointF(0, 0), canvas_);
        } else if (!own.isNull()) {
            const QSizeF full(own.data()->full);
            drawPicture(fresh, own, QRectF(QPointF(0, 0), full * ratio), QRectF(QPointF(0, 0), full));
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

void PictureBoxWidget::drawBorder(QPainter& p, const DeviceGrid& grid) const {
    // The sunken border: two lines of one pixel each, shaded as the toolkit shades a
    // sunken panel, each as many device pixels thick as the scale makes that pixel.
    const int w = width(), h = height();
    const int x0 = 0, x1 = grid.x(1), x2 = grid.x(2), x3 = grid.x(w - 2), x4 = grid.x(w - 1), x5 = grid.x(w);
    const int y0 = 0, y1 = grid.y(1), y2 = grid.y(2), y3 = grid.y(h - 2), y4 = grid.y(h - 1), y5 = grid.y(h);
    const QPalette& pal = palette();
    const auto band = [&p](int l, int t, int r, int b, const QColor& c) {
        if (r > l && b > t) p.fillRect(QRect(l, t, r - l, b - t), c);
    };
    // Outer line: dark along the top and left, light along the bottom and right.
    band(x0, y0, x1, y4, pal.color(QPalette::Dark));
    band(x0, y0, x4, y1, pal.color(QPalette::Dark));
    band(x0, y4, x5, y5, pal.color(QPalette::Light));
    band(x4, y0, x5, y5, pal.color(QPalette::Light));
    // Inner line: the shadow along the top and left, the midlight along the bottom and right.
    band(x1, y1, x2, y3, pal.color(QPalette::Shadow));
    band(x1, y1, x3, y2, pal.color(QPalette::Shadow));
    band(x1, y3, x4, y4, pal.color(QPalette::Midlight));
    band(x3, y1, x4, y4, pal.color(QPalette::Midlight));
}

void PictureBoxWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Drawn in the window's device pixels, so that the border and the canvas meet edge to
    // edge at any scale, and the canvas shows one to one.
    const DeviceGrid grid(p, devicePixelRatioF());
    const QRect logicalInner = contentsRect();
    const QRect inner = grid.rect(logicalInner);
    grid.apply(p);
    drawBorder(p, grid);
    if (hasCanvas() || !own.isNull()) {
        const QImage& shown = canvas();
        const QRect from(QPoint(0, 0), inner.size().boundedTo(shown.size()));
        p.fillRect(inner, back);
        p.drawImage(QRectF(QPointF(inner.topLeft()), QSizeF(from.size())), shown, QRectF(from));
    } else {
        p.fillRect(inner, back);
    }
    // The focus shows over the picture, just inside the border; it is no part of what
    // the box holds.
    p.resetTransform();
    if (hasFocus()) drawFocusDots(&p, logicalInner.adjusted(1, 1, -1, -1));
}

ImageWidget::ImageWidget(QWidget* parent) : ControlWidget<QWidget>(parent) {}

void ImageWidget::setPicture(Picture p) {
    picture_ = std::move(p);
    drawn_ = QImage();
    update();
}

void ImageWidget::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter p(this);
    const qreal ratio = devicePixelRatioF();
    const QSizeF full(picture_.data()->full);
    if (drawn_.isNull() || drawn_.devicePixelRatio() != ratio) {
        const QSizeF size = full * ratio;
        drawn_ = QImage(QSize(int(std::ceil(size.width() - 1e-9)), int(std::ceil(size.height() - 1e-9))),
                        QImage::Format_ARGB32_Premultiplied);
        drawn_.setDevicePixelRatio(ratio);
        drawn_.fill(Qt::transparent);
        drawPicture(drawn_, picture_, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), full));
    }
    // One to one, from the device pixel nearest the control's top-left.
    const DeviceGrid grid(p, ratio);
    grid.apply(p);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(drawn_.size())), drawn_, QRectF(drawn_.rect()));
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

void PictureBox::placed() { box()->setSpan(QSizeF(Width(), Height()) / kTwipsPerPixel); }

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

void PictureBox::PaintPicture(const Picture& pic, float x1, float y1, float w1, float h1, float x2, float y2,
                              float w2, float h2) {
    if (pic.isNull()) return;
    // Made for the canvas's device pixels, so that it shows one to one.
    QImage& canvas = box()->canvas();
    const double device = canvas.devicePixelRatio() / kTwipsPerPixel, pixel = 1.0 / kTwipsPerPixel;
    drawPicture(canvas, pic, QRectF(x1 * device, y1 * device, w1 * device, h1 * device),
                QRectF(x2 * pixel, y2 * pixel, w2 * pixel, h2 * pixel));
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
    static_cast<ImageWidget*>(widget())->setPicture(picture_);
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
