// The test driver on Win32: key presses posted as the keyboard driver posts them (key down and
// up with the thread's key state), so that they take the program's own message loop: the dialog
// keys, the translation into characters, the control's window procedure.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "gui/application.h"
#include "gui/win32/win32.h"
#include "tests/gui/driver.h"

namespace tolmaro::test {
namespace {

// This does nothing when no Application exists.
void Pump() {
  if (gui::Application* app = gui::Application::Instance()) app->ProcessMessages();
}

// Processes what is queued, a few rounds (a message may post the next one).
void Settle() {
  // Handling one posted message can post the next; for example, a key down is translated into a
  // character message. So several short rounds run, instead of a single one.
  for (int round = 0; round < 5; ++round) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

struct VirtualKey {
  WORD code;
  bool shift;
};

VirtualKey VirtualKeyOf(const KeyPress& press) {
  switch (press.key) {
    case Key::kEnter:
      return {VK_RETURN, false};
    case Key::kBackspace:
      return {VK_BACK, false};
    case Key::kTab:
      return {VK_TAB, false};
    case Key::kLeft:
      return {VK_LEFT, false};
    case Key::kHome:
      return {VK_HOME, false};
    case Key::kDelete:
      return {VK_DELETE, false};
    case Key::kEscape:
      return {VK_ESCAPE, false};
    case Key::kF5:
      return {VK_F5, false};
    case Key::kChar:
      break;
  }
  // VkKeyScanA returns the virtual key in the low byte and the Shift need in bit 0x100. For
  // example, 'A' gives VK 0x41 with Shift. -1 (no key for the character in the layout) becomes
  // code 0, which PressKey skips.
  const SHORT scan = VkKeyScanA(press.ch);
  if (scan == -1) return {0, false};
  return {static_cast<WORD>(scan & 0xFF), (scan & 0x100) != 0};
}

bool Extended(WORD code) {
  return code == VK_LEFT || code == VK_HOME || code == VK_DELETE;
}

// The lParam follows the keyboard message layout: a repeat count of 1, the scan code in bits
// 16-23, the extended-key flag in bit 24, Alt in bit 29, and, for a release, the previous-state
// and transition bits 30 and 31.
void Post(HWND target, UINT message, WORD code, bool up, bool alt) {
  const UINT scan = MapVirtualKeyA(code, 0 /* MAPVK_VK_TO_VSC */);
  LPARAM data = 1 | (static_cast<LPARAM>(scan) << 16);
  if (Extended(code)) data |= LPARAM{1} << 24;
  if (alt) data |= LPARAM{1} << 29;
  if (up) data |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
  PostMessageA(target, message, code, data);
}

// 0x80 marks a key as down. The generic and the left-hand codes are set together. A modifier not
// held is cleared even while the key is down.
void SetKeys(BYTE (&state)[256], const KeyPress& press, bool down) {
  const BYTE value = down ? 0x80 : 0;
  state[VK_SHIFT] = state[VK_LSHIFT] = press.shift ? value : 0;
  state[VK_CONTROL] = state[VK_LCONTROL] = press.ctrl ? value : 0;
  state[VK_MENU] = state[VK_LMENU] = press.alt ? value : 0;
}

}  // namespace

void PressKey(gui::Control& target, const KeyPress& given) {
  // This is a copy, so that a character needing Shift on this layout can have Shift added.
  KeyPress press = given;
  const VirtualKey key = VirtualKeyOf(press);
  if (key.code == 0) return;
  if (key.shift) press.shift = true;
  HWND focus = GetFocus();
  if (focus == nullptr || gui::win32::ControlOf(focus) != &target) focus = target.impl().hwnd;
  // With Alt and without Ctrl the system posts the keys as system keys.
  const bool system = press.alt && !press.ctrl;
  // The thread's key state is set before each post, so that the translation into characters and
  // the controls' key-state queries see the modifiers as held. Settle runs between down and up, so
  // the down is handled while they still are held.
  BYTE state[256] = {};
  GetKeyboardState(state);
  SetKeys(state, press, true);
  state[key.code] = 0x80;
  SetKeyboardState(state);
  Post(focus, system ? WM_SYSKEYDOWN : WM_KEYDOWN, key.code, false, system);
  Settle();
  GetKeyboardState(state);
  state[key.code] = 0;
  SetKeys(state, press, false);
  SetKeyboardState(state);
  Post(focus, system ? WM_SYSKEYUP : WM_KEYUP, key.code, true, system);
  Settle();
}

// A left button down and up is posted at the centre of the button's client area.
void Click(gui::Button& button) {
  HWND hwnd = button.impl().hwnd;
  RECT rect{};
  GetClientRect(hwnd, &rect);
  const LPARAM point = MAKELPARAM((rect.right - rect.left) / 2, (rect.bottom - rect.top) / 2);
  PostMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, point);
  PostMessageA(hwnd, WM_LBUTTONUP, 0, point);
  Settle();
}

bool Paste(gui::Memo& box, const Text& text) {
  // The clipboard takes data only from an owner window; the box's form serves as one. Another
  // program (Wine's clipboard bridge among them) may hold the clipboard open for a moment.
  bool open = false;
  // The loop makes up to 100 tries 10 ms apart, so it waits about a second in total.
  for (int tries = 0; tries < 100 && !open; ++tries) {
    open = OpenClipboard(box.Owner().impl().hwnd) != FALSE;
    if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!open) return false;
  bool put = false;
  if (EmptyClipboard()) {
    // The extra byte holds the terminating null that CF_TEXT needs.
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
      if (void* data = GlobalLock(memory)) {
        std::memcpy(data, text.c_str(), text.size() + 1);
        GlobalUnlock(memory);
        put = SetClipboardData(CF_TEXT, memory) != nullptr;
      }
      if (!put) GlobalFree(memory);  // the clipboard owns it only once it took it
    }
  }
  CloseClipboard();
  if (!put) return false;
  PressKey(box, {Key::kChar, 'v', false, true});
  return true;
}

bool ShowActive(gui::Form& form) {
  HWND hwnd = form.impl().hwnd;
  form.Show();
  SetForegroundWindow(hwnd);
  SetActiveWindow(hwnd);
  // The loop is pumped while waiting up to 5 s for the form to become the active window.
  return ProcessUntil([hwnd] { return GetActiveWindow() == hwnd; }, 5000);
}

struct OtherWindow::Impl {
  HWND hwnd = nullptr;
};

OtherWindow::OtherWindow() : impl_(new Impl) {
  // This creates a visible, unowned STATIC window of 200 by 100, which is no form of the program.
  impl_->hwnd = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  HWND hwnd = impl_->hwnd;
  SetForegroundWindow(hwnd);
  SetActiveWindow(hwnd);
  active_ = ProcessUntil([hwnd] { return GetActiveWindow() == hwnd; }, 5000);
}

OtherWindow::~OtherWindow() {
  DestroyWindow(impl_->hwnd);
  delete impl_;
}

bool ProcessUntil(const std::function<bool()>& done, int limit_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // This waits up to 10 ms for any input before pumping, so the loop does not spin.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    Pump();
  }
  return true;
}

namespace {

// This holds each RunLater action under the id of its thread timer until the timer fires.
std::map<UINT_PTR, std::function<void()>>& Pending() {
  static std::map<UINT_PTR, std::function<void()>> pending;
  return pending;
}

void CALLBACK RunPending(HWND, UINT, UINT_PTR id, DWORD) {
  // The timer is killed first, so each action runs once. The action is moved out and erased before
  // it is called, because it may call RunLater itself, as Poll does, and change the map.
  KillTimer(nullptr, id);
  auto& pending = Pending();
  const auto found = pending.find(id);
  if (found == pending.end()) return;
  std::function<void()> action = std::move(found->second);
  pending.erase(found);
  action();
}

// The first visible window of the class checked here ends the enumeration, with its handle written
// through `found`.
BOOL CALLBACK FindBox(HWND hwnd, LPARAM found) {
  char cls[16] = {};
  GetClassNameA(hwnd, cls, sizeof cls);
  if (lstrcmpA(cls, "#32770") == 0 && IsWindowVisible(hwnd)) {
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
  }
  return TRUE;
}

// A title longer than 4095 characters comes back cut.
Text TextOf(HWND hwnd) {
  char text[4096] = {};
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

// When no box is found, Poll schedules itself again 10 ms later until the deadline, so it keeps
// running from inside the modal box's loop. Posting IDOK closes the box as its OK button would.
void Poll(BoxSeen* seen, std::chrono::steady_clock::time_point until) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
  if (box == nullptr) {
    if (std::chrono::steady_clock::now() < until)
      RunLater(10, [seen, until] { Poll(seen, until); });
    return;
  }
  seen->shown = true;
  seen->caption = TextOf(box);
  char text[4096] = {};
  GetDlgItemTextA(box, 0xFFFF, text, sizeof text);  // the box's text
  seen->text = text;
  // The icon of the box, by the identifiers Windows and Wine give it.
  HWND icon = GetDlgItem(box, 20);
  if (icon == nullptr) icon = GetDlgItem(box, 1088);
  seen->stop_icon = icon != nullptr && IsWindowVisible(icon) &&
                    reinterpret_cast<HICON>(SendMessageA(icon, STM_GETICON, 0, 0)) ==
                        LoadIconA(nullptr, MAKEINTRESOURCEA(32513));  // IDI_HAND
  seen->owned = GetWindow(box, GW_OWNER) != nullptr;
  PostMessageA(box, WM_COMMAND, IDOK, 0);
}

}  // namespace

void AnswerNextBox(BoxSeen& seen) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  BoxSeen* target = &seen;
  // Only the pointer is captured, so `seen` must outlive the polling.
  RunLater(10, [target, until] { Poll(target, until); });
}

void RunLater(int delay_ms, std::function<void()> action) {
  // With no window, SetTimer returns a new id for each call. A zero delay becomes 1 ms. The action
  // is stored after the call, which works because the callback runs only from the message loop.
  const UINT_PTR id = SetTimer(nullptr, 0, static_cast<UINT>(std::max(delay_ms, 1)), RunPending);
  Pending()[id] = std::move(action);
}

}  // namespace tolmaro::test
