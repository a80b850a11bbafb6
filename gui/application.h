#pragma once
// The application object: the program's title, the main form, the message loop and the default
// exception handler that reports every failure leaving an event handler.
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "gui/forms.h"
#include "platform/exception.h"
#include "platform/text.h"

namespace tolmaro::gui {

class Form;
namespace backend {
class Toolkit;
}  // namespace backend

// The silent abort: leaves a handler like any failure but is never reported.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
  const char* ClassName() const noexcept override { return "EAbort"; }
};

// The text the default handler shows for a failure's message: the message with "." appended
// when it is not empty and its last byte sorts after "." (> 0x2E); unchanged otherwise.
Text ExceptionMessageText(const Text& message);

// The message of any failure: Exception::Message(), what() of other standard exceptions.
Text MessageOf(const std::exception& failure);

class Application {
 public:
  // Starts the toolkit. There is one Application per process; `argc` and `argv` must outlive
  // it. The title defaults to the one the executable's name gives
  // (platform::TitleFromExecutablePath).
  Application(int& argc, char** argv);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The one Application, or nullptr when none exists.
  static Application* Instance();

  // The program's title: the caption of the default handler's boxes and the name of the
  // task-bar entry.
  void SetTitle(const Text& title);
  const Text& Title() const { return title_; }

  // Nothing to do in this framework; kept so that start sequences read as they should.
  void Initialize() {}

  // Creates a form of class T owned by the application and stores it in `reference`. The first
  // form created becomes the main form.
  template <class T>
  void CreateForm(T*& reference) {
    static_assert(std::is_base_of_v<Form, T>, "CreateForm makes forms");
    auto form = std::make_unique<T>();
    reference = form.get();
    AdoptForm(std::move(form));
  }

  Form* MainForm() const { return main_form_; }

  // The form that last held the keyboard focus among the program's forms (or nullptr).
  Form* ActiveForm() const;

  // How Run() first shows the main form.
  void SetMainFormShowState(ShowState state) { show_state_ = state; }

  // Shows the main form and processes messages until Terminate(); returns the exit code (0).
  int Run();

  // Asks the message loop to end (posted: the loop ends when it takes the request).
  void Terminate();

  // Processes pending events and returns.
  void ProcessMessages();

  // The default exception handler: cancels any mouse capture, then shows the failure's message
  // (ExceptionMessageText) in a box with the title as caption, the stop icon and OK, owned by
  // the active form. EAbort is not reported.
  void HandleException(const std::exception& failure);
  void HandleUnknownException();

  // Runs `handler` and hands every failure that leaves it to HandleException. Every callback the
  // backend makes into program code goes through here.
  template <class F>
  static void Guard(F&& handler) noexcept {
    try {
      std::forward<F>(handler)();
    } catch (const std::exception& failure) {
      ReportEscaped(&failure);
    } catch (...) {
      ReportEscaped(nullptr);
    }
  }

 private:
  void AdoptForm(std::unique_ptr<Form> form);
  static void ReportEscaped(const std::exception* failure) noexcept;

  std::unique_ptr<backend::Toolkit> toolkit_;
  Text title_;
  std::vector<std::unique_ptr<Form>> forms_;
  Form* main_form_ = nullptr;
  ShowState show_state_ = ShowState::kNormal;
};

}  // namespace tolmaro::gui
