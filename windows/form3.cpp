// The picture chooser.
#include "windows/form3.h"

#include "windows/form1.h"
#include "windows/pictures.h"

namespace windows {

// Sets up the chooser's form with caption and icon, and keeps a reference to main, which must
// outlive it.
Form3::Form3(Form1& main)
    : form(platform::FormStyle{kForm3ClientWidth, kForm3ClientHeight, false, false}), main_(main) {
    form.setCaption("Select File");
    form.setIcon(pictures::icon(), pictures::kIconResource);
}

}  // namespace windows
