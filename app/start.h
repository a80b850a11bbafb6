#pragma once
// The program's start sequence, with the creation of the main window handed in so that the
// sequence itself can be run with other windows.
#include <functional>

#include "gui/application.h"

namespace tolmaro {

// In this order: start the framework (titled after the executable's name), write the manifest,
// initialise (the translation runs get their media service, and the offline build on Windows
// starts its local service when nothing answers on its port: StartServiceHost), create the main window with
// `create_main_form`, show it and run the message loop. Returns 0 when the window is closed.
// A failure before the loop runs is shown in the "Application Error" box; once the box is
// closed the framework is released and 1 is returned, and the main window is never shown.
int RunStartSequence(int& argc, char** argv,
                     const std::function<void(gui::Application&)>& create_main_form);

}  // namespace tolmaro
