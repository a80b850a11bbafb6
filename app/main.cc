// The program's main block: start the framework, write the manifest, initialise, create the
// main window, run the message loop. Exit code 0 when the window is closed; a failure before
// the loop runs is reported in the "Application Error" box and ends the program with code 1
// without ever showing the window.
//
// Show state: the state the starting program asks for is honoured where the platform has one.
// Windows passes it in the start-up information (minimised, maximised, normal); an X11 start
// carries none, so on Linux the window is always shown normally, centred.
#include <cstdint>
#include <exception>
#include <memory>

#include "app/manifest.h"
#include "app/startup_error.h"
#include "app/title.h"
#include "gui/application.h"
#include "platform/module.h"
#include "platform/qt/media_qt.h"
#include "translate/translate.h"
#include "ui/unit1.h"

namespace tolmaro {
namespace {

// The code address of a start step, for the start-up error report.
template <class F>
std::uintptr_t CodeOf(F* function) {
  return reinterpret_cast<std::uintptr_t>(function);
}

void WriteProgramManifest() { WriteManifest("tolmaro", "tolmaro"); }

void CreateMainForm(gui::Application& app) { app.CreateForm(Form1); }

int RunProgram(int& argc, char** argv) {
  std::unique_ptr<gui::Application> app;
  // Plays the speech of the translation runs; made after the framework and released before it.
  std::unique_ptr<platform::QtMediaService> media;
  const auto release = [&] {
    DefaultRunServices().media = nullptr;
    media.reset();
    app.reset();
  };
  std::uintptr_t step = CodeOf(&RunProgram);
  try {
    // 1. The framework starts, titled after the executable's name.
    app = std::make_unique<gui::Application>(argc, argv);
    app->SetTitle(TitleFromExecutablePath(platform::ModuleFileName()));
    // 2. The manifest, complete on disk before any window of the program exists.
    step = CodeOf(&WriteProgramManifest);
    WriteProgramManifest();
    // 3. Initialise, and give the translation runs their media service.
    app->Initialize();
    media = std::make_unique<platform::QtMediaService>();
    DefaultRunServices().media = media.get();
    // 4. The main window, the first form created.
    step = CodeOf(&CreateMainForm);
    CreateMainForm(*app);
    // 5. Show it and run the loop until the window is closed.
    step = CodeOf(&RunProgram);
    const int exit_code = app->Run();
    // 6. The framework releases its objects, the window among them.
    release();
    return exit_code;
  } catch (const std::exception& failure) {
    ReportStartupError(&failure, step);
  } catch (...) {
    ReportStartupError(nullptr, step);
  }
  // The box is closed: release the framework, then end with code 1.
  release();
  return 1;
}

}  // namespace
}  // namespace tolmaro

int main(int argc, char** argv) { return tolmaro::RunProgram(argc, argv); }
