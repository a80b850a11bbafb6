// Whether Qt's platform can start, decided before Qt is asked (Qt would end the process).
#include "gui/qt/display_x11.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tolmaro::gui::qt {
namespace {

// A display number that no X server serves here.
std::string FreeDisplay() {
  struct stat st {};
  // Counts up from 4093 until neither the socket that a local X server for that number listens on
  // (/tmp/.X11-unix/XN) nor its lock file (/tmp/.XN-lock) exists, and returns the number in
  // DISPLAY form. For example, with nothing at 4093 the result is ":4093". The loop has no upper
  // bound.
  for (int n = 4093;; ++n) {
    const std::string num = std::to_string(n);
    if (::stat(("/tmp/.X11-unix/X" + num).c_str(), &st) != 0 &&
        ::stat(("/tmp/.X" + num + "-lock").c_str(), &st) != 0) {
      return ":" + num;
    }
  }
}

// An empty expected string means no start failure is reported, so Qt is left to start. A platform
// named by the command line takes precedence over QT_QPA_PLATFORM, and a list with a fallback is
// not checked.
TEST(ToolkitStartFailure, TriesTheX11DisplayOnlyWhereQtWouldUseIt) {
  const std::string dead = FreeDisplay();
  const std::string no_display = "Cannot connect to an X display: DISPLAY is not set";
  // This message quotes the display name. The other one applies when no display is named by either
  // DISPLAY or -display.
  const std::string cannot = "Cannot connect to X display \"" + dead + "\"";
  struct Case {
    const char* why;
    std::vector<std::pair<const char*, std::string>> environment;  // the rest unset
    std::vector<std::string> args;
    std::string expected;
  };
  const Case cases[] = {
      {"no platform asked for, no display", {}, {}, no_display},
      {"X11 asked for, no display", {{"QT_QPA_PLATFORM", "xcb"}}, {}, no_display},
      {"X11 with options, no display", {{"QT_QPA_PLATFORM", "xcb:foo=1"}}, {}, no_display},
      {"a display nobody serves", {{"DISPLAY", dead}}, {}, cannot},
      {"the command line names the display", {}, {"-display", dead}, cannot},
      {"another platform", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, ""},
      {"another platform on the command line",
       {{"QT_QPA_PLATFORM", "xcb"}},
       {"-platform", "offscreen"},
       ""},
      {"a list to fall back on", {{"QT_QPA_PLATFORM", "xcb;offscreen"}}, {}, ""},
      {"a Wayland session", {{"XDG_SESSION_TYPE", "wayland"}}, {}, ""},
      {"a Wayland display", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, ""},
      {"X11 asked for in a Wayland session",
       {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}},
       {},
       no_display},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // All four variables are cleared before each case, so that a case sees only its own
    // environment, not the previous case's or the runner's.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}) {
      ::unsetenv(name);
    }
    for (const auto& [name, value] : c.environment) ::setenv(name, value.c_str(), 1);
    // The program name comes first in argv, and a trailing null ends it, as in the argv given to
    // main. argc counts only the strings, not the null.
    std::vector<std::string> args = {"tolmaro"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(ToolkitStartFailure(static_cast<int>(args.size()), argv.data()), c.expected);
  }
}

}  // namespace
}  // namespace tolmaro::gui::qt
