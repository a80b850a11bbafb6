// A small X11 helper for the whole-program tests.
//   xprobe watch        prints the name of every top-level window mapped on the display, one a
//                       line, from "ready" on, until it is terminated or its stdin closes.
//   xprobe close ID     asks the window ID to close (WM_DELETE_WINDOW), as its close box,
//                       Alt+F4 or the window menu's close command do.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string WindowName(Display* display, Window window) {
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success && data != nullptr && count > 0) {
    name.assign(reinterpret_cast<char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  if (name.empty()) {
    char* plain = nullptr;
    if (XFetchName(display, window, &plain) && plain != nullptr) {
      name = plain;
      XFree(plain);
    }
  }
  return name;
}

int Watch(Display* display) {
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {0, POLLIN, 0}};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && event.xmap.event == root) {
        std::printf("mapped %lu %s\n", event.xmap.window,
                    WindowName(display, event.xmap.window).c_str());
        std::fflush(stdout);
      }
    }
    if (poll(fds, 2, 1000) < 0) return 1;
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buffer[64];
      if (read(0, buffer, sizeof buffer) <= 0) return 0;
    }
  }
}

int Close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "xprobe: cannot open the display\n");
    return 2;
  }
  int rc = 2;
  if (argc == 2 && std::strcmp(argv[1], "watch") == 0) {
    rc = Watch(display);
  } else if (argc == 3 && std::strcmp(argv[1], "close") == 0) {
    rc = Close(display, static_cast<Window>(std::strtoul(argv[2], nullptr, 0)));
  } else {
    std::fprintf(stderr, "usage: xprobe watch | xprobe close WINDOW\n");
  }
  XCloseDisplay(display);
  return rc;
}
