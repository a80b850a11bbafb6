#pragma once
// Message boxes: every box the program shows goes through one seam, so that tests can answer
// (and record) them instead of a person.
#include "platform/text.h"

namespace tolmaro::gui {

class Form;

enum class MessageIcon { kNone, kStop };

// One message box with a single OK button. `owner` is the window that owns the box (disabled
// while it is open); nullptr gives a box without an owner, usable before any form exists.
struct MessageBoxRequest {
  Form* owner = nullptr;
  Text caption;
  Text text;
  MessageIcon icon = MessageIcon::kStop;
};

// What shows the boxes. The backend's handler shows a modal box and returns when it is closed.
class MessageBoxHandler {
 public:
  virtual ~MessageBoxHandler() = default;
  virtual void Show(const MessageBoxRequest& request) = 0;
};

// Shows a box through the installed handler (the backend's real box when none is installed).
// Works without an Application object: the backend then makes the toolkit ready itself.
void ShowMessageBox(const MessageBoxRequest& request);

// Installs `handler` (not owned; nullptr restores the backend's box) and returns the one
// installed before.
MessageBoxHandler* SetMessageBoxHandler(MessageBoxHandler* handler);

// The text that Ctrl+C in a box puts on the clipboard, as the system boxes of Windows do:
// separator lines of 27 "-" around the caption, the text and the button row, CR LF after each.
Text MessageBoxClipboardText(const Text& caption, const Text& text);

// Installs a handler for the life of this object and restores the previous one afterwards.
class ScopedMessageBoxHandler {
 public:
  explicit ScopedMessageBoxHandler(MessageBoxHandler* handler)
      : previous_(SetMessageBoxHandler(handler)) {}
  ~ScopedMessageBoxHandler() { SetMessageBoxHandler(previous_); }
  ScopedMessageBoxHandler(const ScopedMessageBoxHandler&) = delete;
  ScopedMessageBoxHandler& operator=(const ScopedMessageBoxHandler&) = delete;

 private:
  MessageBoxHandler* previous_;
};

}  // namespace tolmaro::gui
