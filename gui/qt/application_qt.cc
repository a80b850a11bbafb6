// The application primitives on Qt: the QApplication, the program's name and the message loop.
#include <QApplication>
#include <QMetaObject>
#include <QWidget>

#include "gui/application.h"
#include "gui/backend.h"
#include "gui/qt/display_x11.h"
#include "gui/qt/qt_text.h"
#include "gui/qt/widgets.h"

namespace tolmaro::gui::backend {
namespace {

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

class QtToolkit : public Toolkit {
 public:
  QtToolkit(int& argc, char** argv) : app_(argc, argv) {}

 private:
  GuardedQApplication app_;
};

}  // namespace

std::unique_ptr<Toolkit> StartToolkit(int& argc, char** argv) {
  if (QApplication::instance() != nullptr) return nullptr;
  // Qt would end the process itself when its platform cannot start: fail as a failure does.
  if (Text why = qt::ToolkitStartFailure(argc, argv); !why.empty()) throw qt::EToolkitError(why);
  return std::make_unique<QtToolkit>(argc, argv);
}

void SetProgramTitle(const Text& title, Form* main_form) {
  // The task-bar entry of X11 desktops is named by the application's name (WM_CLASS) and the
  // main window's icon name; the display name is left alone since Qt would append it to every
  // window caption.
  QCoreApplication::setApplicationName(qt::ToQString(title));
  if (main_form != nullptr) main_form->impl().widget->setWindowIconText(qt::ToQString(title));
}

int RunMessageLoop() {
  return QApplication::exec();
}

void QuitMessageLoop() {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
  }
}

void ProcessPendingMessages() {
  QApplication::processEvents();
}

void CancelModes() {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

}  // namespace tolmaro::gui::backend
