// Keyboard layouts on Windows: LoadKeyboardLayoutA, which loads the layout if needed and, with
// KLF_ACTIVATE, makes it the input layout of the calling thread. The result is not examined.
#include <windows.h>
// <windows.h> maps the name to its A or W function; the service's method keeps its own name.
#undef LoadKeyboardLayout

#include "platform/keyboard.h"

namespace tolmaro::platform {
namespace {

class Win32Keyboard final : public KeyboardService {
 public:
  void LoadKeyboardLayout(const Text& layout_id, unsigned flags) override {
    ::LoadKeyboardLayoutA(layout_id.c_str(), (flags & kKlfActivate) != 0 ? KLF_ACTIVATE : 0);
  }
};

}  // namespace

KeyboardService& SystemKeyboard() {
  static Win32Keyboard keyboard;
  return keyboard;
}

}  // namespace tolmaro::platform
