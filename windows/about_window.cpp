// The About window.
#include "windows/about_window.h"

#include "windows/pictures.h"

namespace windows {

namespace {
// The name has to match an entry of kForm2Layout exactly, because rowOf asserts that it finds one.
const ControlRow& row(std::string_view name) { return rowOf(kForm2Layout, name); }

// The bold font of the window's name, version and author lines.
void boldFont(platform::Label& label) {
    label.setFontName("MS Sans Serif");
    label.setFontSize(9.75f);
    label.setFontBold(true);
}
}  // namespace

// Builds the whole window, but showing it is left to Form1::menuabout_Click. The form is declared
// first in the class, so it exists before the controls that take it and is destroyed after them.
Form2::Form2()
    : form(platform::FormStyle{kForm2ClientWidth, kForm2ClientHeight, false}),
      Image1(form),
      Label1(form),
      Label2(form),
      Label3(form),
      Image2(form),
      Label4(form),
      Label5(form),
      Command1(form) {
    form.setCaption("About Tavelo");
    form.setIcon({pictures::kIconResource, pictures::kIconDoubledResource});

    place(Image1, row("Image1"));
    Image1.setPicture(pictures::icon());

    place(Label1, row("Label1"));
    Label1.setBackStyle(platform::BackStyle::Transparent);
    Label1.setForeColor(platform::rgb(255, 0, 255));
    boldFont(Label1);
    Label1.setAutoSize(true);
    Label1.setCaption("Tavelo    V 0.1");

    place(Label2, row("Label2"));
    Label2.setBackStyle(platform::BackStyle::Transparent);
    boldFont(Label2);
    Label2.setCaption("Create By ");

    place(Label3, row("Label3"));
    Label3.setBackStyle(platform::BackStyle::Transparent);
    Label3.setForeColor(platform::rgb(255, 0, 0));
    boldFont(Label3);
    Label3.setAutoSize(true);
    Label3.setCaption(kAuthor);

    place(Image2, row("Image2"));
    Image2.setPicture(pictures::mailbox());

    place(Label4, row("Label4"));
    Label4.setAutoSize(true);
    Label4.setCaption("E-Mail");

    place(Label5, row("Label5"));
    Label5.setForeColor(platform::rgb(0, 0, 255));
    Label5.setAutoSize(true);
    Label5.setCaption(kAuthorMail);

    place(Command1, row("Command1"));
    Command1.setCaption("&Ok");
    // The handler captures this, so the object has to stay at one address while the window lives;
    // Form1 keeps it in a unique_ptr.
    Command1.onClick = [this] { Command1_Click(); };
    Command1.SetFocus();
}

// Unloads the form without freeing this object. The onUnloaded handler that Form1::menuabout_Click
// installs does that, once isLoaded() has turned false.
void Form2::Command1_Click() { form.Unload(); }

}  // namespace windows
