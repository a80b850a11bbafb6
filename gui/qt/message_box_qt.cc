// The real message box on Qt, with Ctrl+C copying caption and text as the system boxes of
// Windows do.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "gui/backend.h"
#include "gui/qt/qt_text.h"
#include "gui/qt/widgets.h"
#include "platform/module.h"

namespace tolmaro::gui::backend {
namespace {

class CopyableMessageBox : public QMessageBox {
 public:
  CopyableMessageBox(const MessageBoxRequest& request, QWidget* parent)
      : QMessageBox(parent), request_(request) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Copy)) {
      QGuiApplication::clipboard()->setText(
          qt::ToQStringExact(MessageBoxClipboardText(request_.caption, request_.text)));
      event->accept();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }

 private:
  MessageBoxRequest request_;
};

// Whether a toolkit can be started at all: without a display Qt would end the process.
bool DisplayAvailable() {
#if defined(_WIN32) || defined(__APPLE__)
  return true;
#else
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr ||
         std::getenv("QT_QPA_PLATFORM") != nullptr;
#endif
}

}  // namespace

void ShowSystemMessageBox(const MessageBoxRequest& request) {
  // Usable before the application object exists (a failure early in start-up): the toolkit is
  // then started for the box alone.
  static int argc = 1;
  static Text program = platform::ModuleFileName();
  static char* argv[] = {program.data(), nullptr};
  std::unique_ptr<QApplication> temporary;
  if (QApplication::instance() == nullptr) {
    if (!DisplayAvailable()) {
      std::fprintf(stderr, "%s\n%s\n", request.caption.c_str(), request.text.c_str());
      return;
    }
    temporary = std::make_unique<QApplication>(argc, argv);
  }
  QWidget* parent = request.owner != nullptr ? request.owner->impl().widget.data() : nullptr;
  CopyableMessageBox box(request, parent);
  box.setWindowTitle(qt::ToQString(request.caption));
  box.setTextFormat(Qt::PlainText);  // the text is shown as it is, never read as markup
  box.setText(qt::ToQString(request.text));
  box.setIcon(request.icon == MessageIcon::kStop ? QMessageBox::Critical : QMessageBox::NoIcon);
  box.setStandardButtons(QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  box.setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  box.exec();
}

}  // namespace tolmaro::gui::backend
