#pragma once
// Keyboard layouts: switching the input of the program to a given layout.
#include "platform/text.h"

namespace tolmaro::platform {

// The layout identifier of Russian, and the flag that makes a loaded layout the active one.
inline constexpr const char* kRussianLayout = "00000419";
inline constexpr unsigned kKlfActivate = 0x00000001;

class KeyboardService {
 public:
  virtual ~KeyboardService() = default;
  // Loads the layout `layout_id` (eight hexadecimal digits, e.g. "00000419") and, with
  // kKlfActivate, makes it the active input layout. Never throws and reports nothing: a layout
  // that cannot be loaded or activated leaves the current one in force.
  virtual void LoadKeyboardLayout(const Text& layout_id, unsigned flags) = 0;
};

// The system's keyboard layouts. On X11 the layouts are those of the user's session: the
// group of the keymap whose layout is the asked language is locked when the keymap has one;
// otherwise nothing changes. Layouts of the session are never added or removed.
KeyboardService& SystemKeyboard();

}  // namespace tolmaro::platform
