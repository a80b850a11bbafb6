// Prints the keyboard group that is locked on the X display (0 for the first layout of the
// keymap, 1 for the second, ...), for the whole-program tests of the keyboard layout switch.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "xkb_group: no display\n");
    return 2;
  }
  XkbStateRec state{};
  const Status status = XkbGetState(display, XkbUseCoreKbd, &state);
  XCloseDisplay(display);
  if (status != Success) {
    std::fprintf(stderr, "xkb_group: no keyboard state\n");
    return 2;
  }
  std::printf("%d\n", static_cast<int>(state.locked_group));
  return 0;
}
