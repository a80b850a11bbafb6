// The application object on Qt: the QApplication, the message loop and the default exception
// handler.
#include <QApplication>
#include <QMetaObject>
#include <QWidget>

#include <cstdio>

#include "gui/application.h"
#include "gui/message_box.h"
#include "gui/qt/display_x11.h"
#include "gui/qt/qt_text.h"
#include "gui/qt/widgets.h"
#include "platform/module.h"

namespace tolmaro::gui {
namespace {

Application* g_instance = nullptr;

// Every event Qt delivers passes here: a failure that escaped a handler is reported and never
// crosses Qt's own code further. (Handlers are guarded one by one already; this is the net.)
class GuardedQApplication : public QApplication {
 public:
  GuardedQApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override {
    bool result = false;
    Application::Guard([&] { result = QApplication::notify(receiver, event); });
    return result;
  }
};

Text DefaultTitle() {
  Text name = platform::FileNameOf(platform::PathText(platform::ModuleFileName()));
  if (const auto dot = name.find('.'); dot != Text::npos) name.erase(dot);
  for (std::size_t i = 1; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 'A' && c <= 'Z') name[i] = static_cast<char>(c + ('a' - 'A'));
  }
  return name;
}

}  // namespace

struct Application::Backend {
  std::unique_ptr<QApplication> owned;
};

Application::Application(int& argc, char** argv) : backend_(std::make_unique<Backend>()) {
  if (QApplication::instance() == nullptr) {
    // Qt would end the process itself when its platform cannot start: fail as a failure does.
    if (Text why = qt::ToolkitStartFailure(argc, argv); !why.empty()) throw qt::EToolkitError(why);
    backend_->owned = std::make_unique<GuardedQApplication>(argc, argv);
  }
  g_instance = this;
  SetTitle(DefaultTitle());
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
  // The task-bar entry of X11 desktops is named by the application's name (WM_CLASS) and the
  // main window's icon name; the display name is left alone since Qt would append it to every
  // window caption.
  QCoreApplication::setApplicationName(qt::ToQString(title));
  if (main_form_ != nullptr) main_form_->impl().widget->setWindowIconText(qt::ToQString(title));
}

void Application::AdoptForm(std::unique_ptr<Form> form) {
  if (main_form_ == nullptr) {
    main_form_ = form.get();
    main_form_->impl().widget->setWindowIconText(qt::ToQString(title_));
  }
  forms_.push_back(std::move(form));
}

Form* Application::ActiveForm() const {
  return qt::LastActiveForm();
}

int Application::Run() {
  if (main_form_ != nullptr) main_form_->Show(show_state_);
  return QApplication::exec();
}

void Application::Terminate() {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
  }
}

void Application::ProcessMessages() {
  QApplication::processEvents();
}

void Application::HandleException(const std::exception& failure) {
  // A window holding the mouse capture, or an open pop-up, leaves its mode first.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  if (dynamic_cast<const EAbort*>(&failure) != nullptr) return;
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
