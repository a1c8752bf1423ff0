// The controls a form holds: picture boxes, image controls, labels and buttons.
#pragma once

#include "platform/basics.h"
#include "platform/picture.h"

#include <functional>
#include <string>

class QWidget;

namespace platform {

class Form;

// What every control has: a place in twips within its form's client area, and visibility.
// Each position reads back exactly what was stored; the pixel rectangle is derived from
// the edges, so that controls whose edges meet in twips also meet on the screen.
class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    float Left() const { return left_; }
    float Top() const { return top_; }
    float Width() const { return width_; }
    float Height() const { return height_; }
    void setLeft(float v);
    void setTop(float v);
    void setWidth(float v);
    void setHeight(float v);
    void Move(float left, float top, float width, float height);

    bool Visible() const { return visible_; }
    void setVisible(bool on);
    bool Enabled() const { return enabled_; }
    void setEnabled(bool on);
    void SetFocus();

    std::function<void()> onClick;

    QWidget* widget() const { return widget_; }

protected:
    explicit Control(QWidget* widget);
    void place();
    // The control's box has moved or changed size.
    virtual void placed() {}
    // Takes a size from the control's content (auto-sizing), keeping its left and top.
    void fitPixels(int width, int height);

private:
    QWidget* widget_;
    float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
};

// Mouse pointer styles the game uses.
enum class Pointer { Default = 0, Icon = 4, Custom = 99 };

class PictureBoxWidget;

// A picture box: a 2-pixel sunken border around a canvas that keeps what is painted.
class PictureBox final : public Control {
public:
    explicit PictureBox(Form& form);

    bool AutoRedraw() const { return autoRedraw_; }
    void setAutoRedraw(bool on) { autoRedraw_ = on; }
    bool AutoSize() const { return autoSize_; }
    void setAutoSize(bool on);
    Colour BackColor() const;
    void setBackColor(Colour c);
    void setMousePointer(Pointer p);

    const Picture& picture() const { return picture_; }
    void setPicture(Picture p);

    // Wipes the canvas to the back colour (and the box's own picture, if it has one).
    void Cls();
    // Stretches the source rectangle of `pic` (twips from its top-left) onto the
    // destination rectangle of this box (twips from the canvas's top-left). A plain copy;
    // transparent pixels are not painted, and nothing is painted for source parts that lie
    // beyond the picture's edges.
    void PaintPicture(const Picture& pic, float x1, float y1, float w1, float h1, float x2, float y2,
                      float w2, float h2);
    // The colour of the canvas at (x, y) twips.
    Colour Point(float x, float y) const;

    // The border's width on each side, in pixels.
    static constexpr int kBorderPixels = 2;

private:
    void placed() override;
    PictureBoxWidget* box() const;
    Picture picture_;
    bool autoRedraw_ = false;
    bool autoSize_ = false;
};

// An image control: its picture unscaled at its top-left; transparent pixels show what
// lies beneath. Of overlapping images, the one created later lies on top.
class Image final : public Control {
public:
    explicit Image(Form& form);
    const Picture& picture() const { return picture_; }
    void setPicture(Picture p);

private:
    Picture picture_;
};

enum class Alignment { Left = 0, Right = 1, Center = 2 };
enum class BackStyle { Transparent = 0, Opaque = 1 };

class LabelWidget;

class Label final : public Control {
public:
    explicit Label(Form& form);

    const std::string& Caption() const { return caption_; }
    void setCaption(const std::string& text);
    bool AutoSize() const { return autoSize_; }
    void setAutoSize(bool on);
    void setAlignment(Alignment a);
    void setBackStyle(BackStyle s);
    void setBorder(bool single);
    // Shows the caption on one line, control characters (a newline among them) written as
    // escapes such as \n; Caption() still reads back the text as stored.
    void setSingleLine(bool on);
    Colour ForeColor() const { return foreColor_; }
    void setForeColor(Colour c);
    Colour BackColor() const { return backColor_; }
    void setBackColor(Colour c);

    // The font's name, size and weight are stored one at a time, each keeping the others.
    // The name reads back as stored, also when a stand-in font draws it.
    const std::string& FontName() const { return fontName_; }
    void setFontName(const std::string& name);
    float FontSize() const { return fontSize_; }
    void setFontSize(float points);
    bool FontBold() const { return fontBold_; }
    void setFontBold(bool on);

private:
    void placed() override;
    LabelWidget* label() const;
    void refit();
    std::string caption_;
    std::string fontName_;
    float fontSize_;
    bool fontBold_ = false;
    bool autoSize_ = false;
    bool singleLine_ = false;
    Colour foreColor_ = rgb(0, 0, 0);
    Colour backColor_ = rgb(255, 255, 255);
};

// A push button; an ampersand in its caption marks the access key.
class CommandButton final : public Control {
public:
    explicit CommandButton(Form& form);
    const std::string& Caption() const { return caption_; }
    void setCaption(const std::string& text);

private:
    std::string caption_;
};

}  // namespace platform
