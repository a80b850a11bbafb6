#include "gui/qt/display_x11.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace tolmaro::gui::qt {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

Text ToolkitStartFailure(int argc, char** argv) {
  std::string platform = Environment("QT_QPA_PLATFORM");
  std::string display = Environment("DISPLAY");
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-platform") platform = argv[i + 1];
    if (arg == "-display") display = argv[i + 1];
  }
  if (platform.empty()) {
    // Qt's default on Linux is X11, but in a Wayland session it goes to Wayland first.
    if (Environment("XDG_SESSION_TYPE") == "wayland" || !Environment("WAYLAND_DISPLAY").empty()) {
      return "";
    }
  } else if (platform.substr(0, platform.find(':')) != "xcb") {
    // Another platform, options after ":", or a list of platforms to fall back on: Qt's choice.
    return "";
  }
  if (display.empty()) return "Cannot connect to an X display: DISPLAY is not set";
  xcb_connection_t* connection = ::xcb_connect(display.c_str(), nullptr);
  const bool connected = ::xcb_connection_has_error(connection) == 0;
  ::xcb_disconnect(connection);
  if (!connected) return "Cannot connect to X display \"" + display + "\"";
  return "";
}

}  // namespace tolmaro::gui::qt
