// Windows of the game: forms with menus, the message box, and ending the program.
#pragma once

#include "platform/basics.h"
#include "platform/picture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace platform {

class Control;
class FormWidget;
class ClientArea;

// Every form is a normal top-level window of its own, with no owner.
struct FormStyle {
    float clientWidth = 0;   // twips, below the menu bar
    float clientHeight = 0;
    bool minimizeBox = true;
    bool inTaskbar = true;   // a dialog-like form may keep out of the task bar
};

// A menu entry; "-" as caption makes a separator line. It lives as long as its menu.
struct MenuEntry {
    std::function<void()> onClick;
};

class Form {
public:
    explicit Form(const FormStyle& style);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& Caption() const { return caption_; }
    void setCaption(const std::string& text);
    Colour BackColor() const { return backColor_; }
    void setBackColor(Colour c);
    // The icon files (":/...") carry several sizes between them; the window system picks
    // the one it needs, 64 x 64 for a title bar's 32 on a 2x screen.
    void setIcon(const std::vector<std::string>& resources);
    void setMousePointer(int style);

    // Adds a menu to the menu bar and an entry to the menu last added. The shortcut is
    // written as "F1" or "Ctrl+Q".
    void addMenu(const std::string& caption);
    MenuEntry& addMenuEntry(const std::string& caption, const std::string& shortcut = "");

    // Modeless and without an owner; an open form comes to the front, restored first when it
    // is minimised. The first Show after the form was made centres it on the screen, its
    // frame included.
    void Show();
    // Closes the form for good; `onUnloaded` runs once the closing handler has returned,
    // when the owner may discard the form.
    void Unload();
    bool isShown() const;
    // Whether this is the game window the player is in; Show activates only another one.
    bool isActive() const;
    bool isLoaded() const { return loaded_; }

    // Writes text at the print position of the form's own surface and moves to the next line.
    void Print(const std::string& text);

    // Focus order, first to last, of the controls that take the focus.
    void setTabOrder(const std::vector<Control*>& order);

    std::function<void()> onActivate;                   // a game window became the active one
    std::function<void(int keyCode, int shift)> onKeyDown;
    std::function<void()> onClose;                      // the close box; default: Unload
    std::function<void()> onUnloaded;
    // Files dropped on the window, as local paths in the order the drop lists them. A form
    // with this handler takes a drop that carries local files only, as a copy (the source
    // keeps its files), and refuses anything else; one without it refuses every drop. The
    // handler runs once the drop is over, so a message box it shows keeps no source waiting.
    std::function<void(const std::vector<std::string>& paths)> onDropFiles;

    QWidget* window() const;
    QWidget* client() const;

    // The form became the active window of the game (called by the toolkit, and by Show).
    void becameActive();

private:
    FormWidget* window_;
    ClientArea* client_;
    std::string caption_;
    Colour backColor_;
    bool loaded_ = true;
    bool placed_ = false;
    bool inTaskbar_ = true;
    bool minimizeBox_ = true;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // gone with the form
};

// A modal message with one OK button and no icon in it; flags are accepted as 0 only. The
// box belongs to the form it is raised from: it stands over it, carries its icon in the
// title bar, keeps out of the task bar, and gives the keyboard back to it as it closes.
void MsgBox(const std::string& text, int flags, const std::string& title, const Form& from);
// Tests see message boxes through this instead of a dialog; pass nothing to restore.
void setMessageBoxHandler(std::function<void(const std::string& text, const std::string& title)> h);

// Ends the program at once: every window closes and no further event is handled.
void End();
void setEndHandler(std::function<void()> h);

}  // namespace platform
