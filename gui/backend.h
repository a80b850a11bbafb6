#pragma once
// The contract between the toolkit-free part of the window framework (gui/*.cc) and a backend
// (gui/<toolkit>/, chosen in CMake). Everything both toolkits share is decided in gui/: the
// character chain (the form's key preview, then the box's OnKeyPress, then the box's own
// handling), the tab order and the hints, the activation event, the end of the loop with the
// main form, the default title, the default exception handler's choices (the silent abort, the
// owner and the text of the box). A backend holds toolkit code only.
//
// A backend provides:
//
//  1. Control::Impl and Form::Impl (its window objects), and these members of gui/forms.h:
//     - Control: the constructor and destructor, SetBounds, Left, Top, Width, Height, SetFocus,
//       Focused;
//     - Memo, ComboBox, CheckBox, Button, Label: their constructors (each makes its window on
//       the form's window and hands it to Control's protected constructor) and their text and
//       state members, except Memo::PerformChar, which is gui/'s;
//       Button::Click clicks as the user does and so reaches ButtonClicked below;
//     - Form: the constructor, the destructor (which calls FormGone below first), SetName,
//       SetCaption, Caption, SetClientSize, ClientWidth, ClientHeight, SetToolWindow,
//       ToolWindow, SetAlphaBlend, AlphaBlend, SetFont, Font, Show, Close, Visible,
//       ActiveControl.
//  2. The primitives declared in namespace `backend` below.
//  3. Calls of the events in namespace `events` below when the toolkit reports them. The
//     events guard the program's handlers themselves; a backend adds no handling of its own.
#include <memory>
#include <vector>

#include "gui/message_box.h"
#include "platform/text.h"

namespace tolmaro::gui {

class Button;
class Control;
class Form;
class Memo;

namespace backend {

// The toolkit's state for the life of the application object.
class Toolkit {
 public:
  virtual ~Toolkit() = default;
};

// Starts the toolkit for the application object (nullptr when the toolkit was already started
// by someone else and is not to be ended with the application). Throws when it cannot start.
std::unique_ptr<Toolkit> StartToolkit(int& argc, char** argv);

// Names the program where the desktop shows it (task-bar entry): `title`, carried by
// `main_form` when there is one.
void SetProgramTitle(const Text& title, Form* main_form);

// Runs the message loop until QuitMessageLoop(); returns the exit code (0).
int RunMessageLoop();
// Asks the loop to end when it next takes a message (posted, never ending it at once).
void QuitMessageLoop();
// Processes pending messages and returns.
void ProcessPendingMessages();
// Ends a mouse capture and closes an open pop-up (a dropped-down list) before a box is shown.
void CancelModes();

// Shows a real modal box and returns when it is closed. Works without an application object
// (the backend then makes the toolkit ready itself, or writes the box to standard error when
// no box can be shown at all).
void ShowSystemMessageBox(const MessageBoxRequest& request);

// The box's own handling of one character that the chain has left: insert it (CR and LF make
// a line break), Backspace takes the selection or the character (or line break) before the
// caret, the Ctrl characters of select all, copy, paste, cut and undo; other control
// characters do nothing.
void ApplyChar(Memo& memo, char key);

// The control's tool tip: `tip`, or none when it is empty.
void SetToolTip(Control& control, const Text& tip);
// Whether Tab and the mouse can give the control the focus (controls are tab stops unless
// taken out).
void SetTabStop(Control& control, bool on);
// The order Tab moves the focus in, first to last (and back to the first).
void SetTabChain(const std::vector<Control*>& order);

}  // namespace backend

namespace events {

// The form's window became the active window of the desktop.
void FormActivated(Form& form);
// The form's window was closed (by the user or by Form::Close).
void FormClosed(Form& form);
// The form is going: it is no longer the program's active form.
void FormGone(Form& form);
// The keyboard produced these characters in the box (a key press may produce several).
void CharsTyped(Memo& memo, const std::vector<char>& keys);
// The button was clicked.
void ButtonClicked(Button& button);

}  // namespace events

}  // namespace tolmaro::gui
