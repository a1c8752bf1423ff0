// The picture chooser.
#include "windows/picture_chooser.h"

#include "windows/main_window.h"
#include "windows/pictures.h"

#include <cassert>
#include <utility>
#include <vector>

namespace windows {

namespace {

// Lets the player go from drive to folder to file and preview the choice before it becomes the
// puzzle picture. Drive1 passes its drive to Dir1, Dir1 its folder to File1, and Combo1 sets the
// pattern File1 lists by. A clicked file is loaded, its path kept in Label3 and its picture in
// Picture2, from which Picture1 is painted. "Ok" hands the path in Label3 to Form1::takePicture.
// When a drive, folder or file fails to open, the earlier choice is put back.
constexpr const char* kCaption = "Select File";

}  // namespace

Form3::Form3(Form1& main)
    : form(platform::FormStyle{kForm3ClientWidth, kForm3ClientHeight, false, false}),
      Drive1(form),
      Dir1(form),
      File1(form),
      Combo1(form),
      Label1(form),
      Label2(form),
      Label3(form),
      Command2(form),
      Command3(form),
      Picture1(form),
      Picture2(form),
      main_(main) {
    form.setCaption(kCaption);
    form.setIcon({pictures::kIconResource, pictures::kIconDoubledResource});

    std::vector<platform::Control*> tabs;
    for (const ControlRow& row : kForm3Layout) {
        platform::Control& c = control(row.name);
        place(c, row);
        if (!dynamic_cast<platform::Label*>(&c)) tabs.push_back(&c);  // labels take no focus
    }
    form.setTabOrder(tabs);

    Label1.setCaption("File Type");
    Label2.setCaption("Select File");
    Label3.setBackStyle(platform::BackStyle::Opaque);
    Label3.setBackColor(platform::rgb(255, 255, 255));
    Label3.setBorder(true);
    // A file's name may hold a newline: the label shows it as an escape, on one line, and
    // keeps the true path for "Ok" to load.
    Label3.setSingleLine(true);
    Label3.setCaption("");
    Command2.setCaption("Ok");
    Command3.setCaption("Close");
    Picture1.setAutoRedraw(true);
    Picture2.setAutoRedraw(true);
    Picture2.setAutoSize(true);

    form.onActivate = [this] { Form_Activate(); };
    Drive1.onChange = [this] { Drive1_Change(); };
    Dir1.onChange = [this] { Dir1_Change(); };
    Dir1.onOpenFailed = [this](const std::string& folder, platform::FolderError e) { folderFailed(folder, e); };
    Combo1.onClick = [this] { Combo1_Click(); };
    File1.onClick = [this] { File1_Click(); };
    Command2.onClick = [this] { Command2_Click(); };
    Command3.onClick = [this] { Command3_Click(); };

    Drive1.SetFocus();
}

// Used while the constructor walks the layout table. A row whose name has no entry here trips the
// assert; with asserts compiled out, Picture2 is placed by that row instead.
platform::Control& Form3::control(std::string_view name) {
    const std::pair<std::string_view, platform::Control*> all[] = {
        {"Drive1", &Drive1},     {"Dir1", &Dir1},         {"File1", &File1},       {"Combo1", &Combo1},
        {"Label1", &Label1},     {"Label2", &Label2},     {"Label3", &Label3},     {"Command2", &Command2},
        {"Command3", &Command3}, {"Picture1", &Picture1}, {"Picture2", &Picture2},
    };
    for (const auto& [n, c] : all)
        if (n == name) return *c;
    assert(false && "a control the layout table does not name");
    return Picture2;
}

void Form3::Form_Activate() {
    if (Combo1.ListCount() > 0) {
        // Text typed into the type box leaves no entry selected: the type last chosen stands.
        const int index = Combo1.ListIndex();
        sel = index >= 0 ? static_cast<std::uint8_t>(index) : lastType_;
    } else {
        sel = 0;
    }
    // The index has to be read before this clears the list. Refilling from empty keeps repeated
    // activations from adding the types twice: with entry 2 chosen, sel is 2 and entry 2 is
    // selected again below.
    Combo1.Clear();
    for (const char* type : kPictureTypes) Combo1.AddItem(type);
    Combo1.setListIndex(sel);
}

void Form3::Drive1_Change() {
    if (const platform::FolderError e = Dir1.setPath(Drive1.Drive()); e != platform::FolderError::None) {
        // Copied before revert() takes the drive back, so that the message names the one that
        // failed.
        const std::string drive = Drive1.Drive();
        Drive1.revert();
        platform::MsgBox(driveFailedText(drive, e), 0, kCaption, form);
    }
}

void Form3::Dir1_Change() {
    if (const platform::FolderError e = File1.setPath(Dir1.Path()); e != platform::FolderError::None) {
        // Saved for the message, since setPath below moves Dir1 to another folder.
        const std::string folder = Dir1.Path();
        Dir1.setPath(File1.Path());  // back to the folder whose files are shown
        folderFailed(folder, e);
    }
}

void Form3::Combo1_Click() {
    File1.setPattern(Combo1.Text());
    if (const int index = Combo1.ListIndex(); index >= 0) lastType_ = static_cast<std::uint8_t>(index);
}

void Form3::File1_Click() {
    const std::string chosen = Label3.Caption();
    Label3.setCaption(Dir1.Path() + "/" + File1.FileName());
    platform::LoadResult loaded = platform::LoadPicture(Label3.Caption());
    if (!loaded.ok()) {
        // The last good choice stands: its path, and the preview painted from it. Taken back
        // while it loaded, the pick was never made: no message, and the list's selection goes
        // back to where it stood. A file that failed stays selected, so that the arrow keys
        // go on from it.
        const std::string failed = Label3.Caption();
        Label3.setCaption(chosen);
        if (loaded.error == platform::PictureError::Cancelled)
            File1.revert();
        else
            pictureFailed(failed, loaded.error, NameFrom::Chooser, form);
        return;
    }
    Picture2.setPicture(std::move(loaded.picture));
    Picture1.Cls();
    Picture1.PaintPicture(Picture2.picture(), 0, 0, 3000, 2000, 0, 0, Picture2.Width(), Picture2.Height());
}

void Form3::Command2_Click() {
    if (Label3.Caption().empty()) {
        platform::MsgBox("Please Select File Name", 0, "Choose FileName", form);
        return;
    }
    // The file is loaded afresh from its path, not taken from Picture2. If that fails, the chooser
    // stays open for another choice. Unload comes last because Form1's onUnloaded hook may free
    // this object.
    if (main_.takePicture(Label3.Caption(), NameFrom::Chooser, form)) form.Unload();
}

void Form3::Command3_Click() { form.Unload(); }

void Form3::folderFailed(const std::string& folder, platform::FolderError e) {
    platform::MsgBox(folderFailedText(folder, e), 0, kCaption, form);
}

}  // namespace windows
