#pragma once
// What a person does with the program's windows, on the backend this build uses: keys pressed
// into the focused control, mouse clicks, another window taking the focus, and waiting for the
// message loop. The behaviour tests of gui/ and ui/ use only this and the gui/ API, so that they
// run on every backend (driver_<backend>.cc).
#include <functional>

#include "gui/forms.h"
#include "platform/text.h"

namespace tolmaro::test {

enum class Key { kChar, kEnter, kBackspace, kTab, kLeft, kHome, kDelete, kEscape, kF5 };

// One key press: `key`, or for kChar the character key that writes `ch` (a Windows-1251 byte;
// a Latin letter names its key, written in lower case), with the modifiers held.
struct KeyPress {
  Key key = Key::kChar;
  char ch = 0;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

inline KeyPress Char(char ch) {
  return {Key::kChar, ch};
}
inline KeyPress Press(Key key) {
  return {key, 0};
}

// Presses and releases a key with `target` holding the keyboard focus (the press goes where
// the system sends it: to the focused control), then lets the loop process what it caused.
void PressKey(gui::Control& target, const KeyPress& press);

// Clicks the button with the mouse.
void Click(gui::Button& button);

// Pastes as a person does: `text` (Windows-1251, CR LF between lines) goes on the system's
// clipboard as another program would put it there, then Ctrl+V is pressed into the box, which
// must hold the focus. False when the clipboard did not take the text.
bool Paste(gui::Memo& box, const Text& text);

// Shows the form, makes it the active window and waits until it is (false: it never became).
bool ShowActive(gui::Form& form);

// Shows a window of the test's own (not a form of the program), makes it active and waits
// until it is; the window goes when the returned object does.
class OtherWindow {
 public:
  OtherWindow();
  ~OtherWindow();
  OtherWindow(const OtherWindow&) = delete;
  OtherWindow& operator=(const OtherWindow&) = delete;
  bool Active() const { return active_; }

 private:
  struct Impl;
  Impl* impl_;
  bool active_ = false;
};

// Lets the message loop work until `done` holds or `limit_ms` has passed; whether it held.
bool ProcessUntil(const std::function<bool()>& done, int limit_ms);

// What a real message box of the program showed.
struct BoxSeen {
  bool shown = false;
  Text caption;
  Text text;
  bool stop_icon = false;
  bool owned = false;  // it had an owner window
};

// Waits from the message loop for the next real message box of the program (up to 10 s),
// notes what it shows in `seen` (which must outlive it) and closes it with its OK button.
void AnswerNextBox(BoxSeen& seen);

// Runs `action` from the message loop as soon as it is next idle (e.g. inside a modal box or
// the loop of Application::Run), after `delay_ms`.
void RunLater(int delay_ms, std::function<void()> action);

}  // namespace tolmaro::test
