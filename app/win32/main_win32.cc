// The program's main block on Windows: the start sequence (app/start.h) with the main window
// Form1, shown the way the starting program asks (the show state of the start-up information:
// minimised, maximised or normal). Exit code 0 when the window is closed, 1 after a failure
// during start-up.
#include <windows.h>

#include <cstdlib>

#include "app/start.h"
#include "ui/unit1.h"

namespace {

tolmaro::gui::ShowState StartShowState() {
  STARTUPINFOA info{};
  info.cb = sizeof info;
  GetStartupInfoA(&info);
  if ((info.dwFlags & STARTF_USESHOWWINDOW) == 0) return tolmaro::gui::ShowState::kNormal;
  switch (info.wShowWindow) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      return tolmaro::gui::ShowState::kMinimized;
    case SW_SHOWMAXIMIZED:
      return tolmaro::gui::ShowState::kMaximized;
    default:
      return tolmaro::gui::ShowState::kNormal;
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*command_line*/,
                   int /*show*/) {
  int argc = __argc;
  char** argv = __argv;
  return tolmaro::RunStartSequence(argc, argv, [](tolmaro::gui::Application& app) {
    app.CreateForm(tolmaro::Form1);
    app.SetMainFormShowState(StartShowState());
  });
}
