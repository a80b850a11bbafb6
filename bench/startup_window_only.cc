// The start-up benchmark's view of the window layers alone: the framework's application object
// and TForm1, shown by the message loop, without the program's manifest, icon and media service.
#include "gui/application.h"
#include "ui/unit1.h"

int main(int argc, char** argv) {
  tolmaro::gui::Application app(argc, argv);
  app.CreateForm(tolmaro::Form1);
  return app.Run();
}
