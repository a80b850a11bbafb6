// The keyboard layout switch on Windows: LoadKeyboardLayoutA with KLF_ACTIVATE makes Russian the
// input layout of the calling thread; a layout that cannot be loaded leaves the current one.
#include <windows.h>
// The service's method keeps its own name.
#undef LoadKeyboardLayout

#include <gtest/gtest.h>

#include "platform/keyboard.h"

namespace tolmaro::platform {
namespace {

unsigned ActiveLanguage() {
  return LOWORD(reinterpret_cast<std::uintptr_t>(::GetKeyboardLayout(0)));
}

TEST(Win32Keyboard, RussianBecomesTheInputLayout) {
  ASSERT_NE(::LoadKeyboardLayoutA("00000409", KLF_ACTIVATE), nullptr);
  ASSERT_EQ(ActiveLanguage(), 0x0409u);
  SystemKeyboard().LoadKeyboardLayout(kRussianLayout, kKlfActivate);
  EXPECT_EQ(ActiveLanguage(), 0x0419u);
}

TEST(Win32Keyboard, AnUnknownLayoutLeavesTheCurrentOne) {
  ASSERT_NE(::LoadKeyboardLayoutA("00000409", KLF_ACTIVATE), nullptr);
  SystemKeyboard().LoadKeyboardLayout("not a layout", kKlfActivate);
  EXPECT_EQ(ActiveLanguage(), 0x0409u);
}

}  // namespace
}  // namespace tolmaro::platform
