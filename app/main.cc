// The program's main block: the start sequence (app/start.h) with the main window Form1.
// Exit code 0 when the window is closed, 1 after a failure during start-up.
//
// Show state: the state the starting program asks for is honoured where the platform has one.
// Windows passes it in the start-up information (minimised, maximised, normal); an X11 start
// carries none, so on Linux the window is always shown normally, centred.
#include "app/start.h"
#include "ui/unit1.h"

int main(int argc, char** argv) {
  return tolmaro::RunStartSequence(
      argc, argv, [](tolmaro::gui::Application& app) { app.CreateForm(tolmaro::Form1); });
}
