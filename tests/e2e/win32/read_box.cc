// Reads the message box that a Windows program shows under Wine, from another process (Wine's
// boxes have no Ctrl+C copy): prints its caption, a line break and its text, and whether it has
// an owner window and the stop icon ("owner=1 stop=1"). Exit code 1 when no box is open.
#include <windows.h>

#include <cstdio>

namespace {

BOOL CALLBACK FindBox(HWND hwnd, LPARAM found) {
  char cls[16] = {};
  GetClassNameA(hwnd, cls, sizeof cls);
  if (lstrcmpA(cls, "#32770") == 0 && IsWindowVisible(hwnd)) {
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int main() {
  HWND box = nullptr;
  EnumWindows(FindBox, reinterpret_cast<LPARAM>(&box));
  if (box == nullptr) return 1;
  char caption[1024] = {};
  char text[4096] = {};
  GetWindowTextA(box, caption, sizeof caption);
  GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
  // The icon of the box, by the identifiers Windows and Wine give it.
  HWND icon = GetDlgItem(box, 20);
  if (icon == nullptr) icon = GetDlgItem(box, 1088);
  const bool stop = icon != nullptr && IsWindowVisible(icon);
  std::printf("%s\n%s\nowner=%d stop=%d\n", caption, text, GetWindow(box, GW_OWNER) != nullptr,
              stop ? 1 : 0);
  return 0;
}
