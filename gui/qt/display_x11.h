#pragma once
// Whether Qt can start its window system here. Qt ends the process (abort) when its platform
// cannot connect, so the connection is tried first, the same way Qt's X11 platform makes it.
#include "platform/exception.h"
#include "platform/text.h"

namespace tolmaro::gui::qt {

// The window toolkit cannot start, for instance without a display to connect to.
class EToolkitError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EToolkitError"; }
};

// Why Qt's platform cannot start for a program started with `argv` (Qt reads "-platform" and
// "-display" there) in this environment, or "" when it can. Only the X11 platform is tried
// (connecting to the display); other platforms and Wayland sessions are left to Qt.
Text ToolkitStartFailure(int argc, char** argv);

}  // namespace tolmaro::gui::qt
