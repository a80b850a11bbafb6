#include "app/start.h"

#include <cstdint>
#include <exception>
#include <memory>

#include "app/manifest.h"
#include "app/startup_error.h"
#include "platform/media.h"
#include "translate/service_host.h"
#include "translate/translate.h"

namespace tolmaro {
namespace {

// The code address of a start step, for the start-up error report.
template <class F>
std::uintptr_t CodeOf(F* function) {
  return reinterpret_cast<std::uintptr_t>(function);
}

void WriteProgramManifest() {
  WriteManifest("tolmaro", "tolmaro");
}

void CreateMainForm(gui::Application& app,
                    const std::function<void(gui::Application&)>& create_main_form) {
  create_main_form(app);
}

}  // namespace

int RunStartSequence(int& argc, char** argv,
                     const std::function<void(gui::Application&)>& create_main_form) {
  std::unique_ptr<gui::Application> app;
  // Plays the speech of the translation runs; made after the framework and released before it
  // (which stops every playback).
  std::unique_ptr<platform::MediaService> media;
  // The local service the offline build starts itself (Windows); it ends when released.
  std::unique_ptr<ServiceGate> service;
  const auto release = [&] {
    DefaultRunServices().media = nullptr;
    media.reset();
    DefaultRunServices().service_gate = nullptr;
    service.reset();
    app.reset();
  };
  std::uintptr_t step = CodeOf(&RunStartSequence);
  try {
    // 1. The framework starts, titled after the executable's name.
    app = std::make_unique<gui::Application>(argc, argv);
    // 2. The manifest, complete on disk before any window of the program exists.
    step = CodeOf(&WriteProgramManifest);
    WriteProgramManifest();
    // 3. Initialise, and give the translation runs their media service and, in the offline
    //    build, the local service it starts (without waiting for it).
    app->Initialize();
    media = platform::MakeSystemMedia();
    DefaultRunServices().media = media.get();
    service = StartServiceHost();
    DefaultRunServices().service_gate = service.get();
    // 4. The main window, the first form created.
    step = CodeOf(&CreateMainForm);
    CreateMainForm(*app, create_main_form);
    // 5. Show it and run the loop until the window is closed.
    step = CodeOf(&RunStartSequence);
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

}  // namespace tolmaro
