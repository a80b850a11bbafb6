// The application object: the title, the forms, the loop and the default exception handler.
// The toolkit is reached through the backend's primitives (gui/backend.h).
#include "gui/application.h"

#include <cstdio>

#include "gui/backend.h"
#include "gui/message_box.h"
#include "platform/module.h"
#include "platform/title.h"

namespace tolmaro::gui {
namespace {

Application* g_instance = nullptr;

}  // namespace

Application::Application(int& argc, char** argv) : toolkit_(backend::StartToolkit(argc, argv)) {
  g_instance = this;
  SetTitle(platform::TitleFromExecutablePath(platform::PathText(platform::ModuleFileName())));
}

Application::~Application() {
  forms_.clear();  // the forms' windows go before the toolkit
  main_form_ = nullptr;
  if (g_instance == this) g_instance = nullptr;
}

Application* Application::Instance() {
  return g_instance;
}

void Application::SetTitle(const Text& title) {
  title_ = title;
  backend::SetProgramTitle(title_, main_form_);
}

void Application::AdoptForm(std::unique_ptr<Form> form) {
  if (main_form_ == nullptr) {
    main_form_ = form.get();
    backend::SetProgramTitle(title_, main_form_);
  }
  forms_.push_back(std::move(form));
}

int Application::Run() {
  if (main_form_ != nullptr) main_form_->Show(show_state_);
  return backend::RunMessageLoop();
}

void Application::Terminate() {
  backend::QuitMessageLoop();
}

void Application::ProcessMessages() {
  backend::ProcessPendingMessages();
}

void Application::HandleException(const std::exception& failure) {
  // A window holding the mouse capture, or an open pop-up, leaves its mode first.
  backend::CancelModes();
  if (dynamic_cast<const EAbort*>(&failure) != nullptr) return;
  // The box belongs to the active form, or to no window when that form is hidden.
  Form* owner = ActiveForm();
  if (owner != nullptr && !owner->Visible()) owner = nullptr;
  ShowMessageBox({owner, title_, ExceptionMessageText(MessageOf(failure)), MessageIcon::kStop});
}

void Application::HandleUnknownException() {
  HandleException(Exception("Unknown failure"));
}

void Application::ReportEscaped(const std::exception* failure) noexcept {
  try {
    if (g_instance != nullptr) {
      if (failure != nullptr) {
        g_instance->HandleException(*failure);
      } else {
        g_instance->HandleUnknownException();
      }
      return;
    }
    std::fprintf(stderr, "%s\n", failure != nullptr ? failure->what() : "Unknown failure");
  } catch (...) {
    // The report itself failed (e.g. out of memory while showing the box): nothing more to do.
    std::fputs("failure while reporting a failure\n", stderr);
  }
}

}  // namespace tolmaro::gui
