// The Qt side of platform objects, for tests that look at pixels or drive real widgets.
#pragma once

#include "platform/controls.h"
#include "platform/form.h"
#include "platform/picture.h"

#include <QImage>
#include <QFont>
#include <QMessageBox>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <string>

namespace platform {

// What a picture box's canvas holds now, at the screen's pixel ratio.
QImage canvasImage(const PictureBox& box);
// The pixels a picture is held at.
QImage pictureImage(const Picture& pic);
// A picture made from pixels, at their own size or held for a larger full size.
Picture pictureFromImage(const QImage& image);
Picture pictureFromImage(const QImage& pixels, QSize full);
// The box MsgBox shows, made but not yet shown; it belongs to `owner`'s window when given.
std::unique_ptr<QMessageBox> makeMessageBox(const std::string& text, const std::string& title,
                                            QWidget* owner = nullptr);
// A message's text as the box shows it, in lines no wider than `width` pixels in `font`: a
// line breaks at a space where it can, and a word longer than a whole line (a long file
// name) breaks between two of its characters.
QStringList wrapMessage(const QString& text, const QFont& font, int width);

}  // namespace platform
