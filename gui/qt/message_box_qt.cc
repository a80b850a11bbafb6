// The real message box on Qt, with Ctrl+C copying caption and text as the system boxes of
// Windows do.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>

#include <cstdio>
#include <memory>
#include <string>

#include "gui/backend.h"
#include "gui/qt/display_x11.h"
#include "gui/qt/qt_text.h"
#include "gui/qt/widgets.h"
#include "platform/cp1251.h"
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

// The box as lines on standard error, for when no window can be shown: UTF-8, one "\n" after
// each line.
void PrintMessageBox(const MessageBoxRequest& request) {
  std::string lines = cp1251::ToUtf8(request.caption + "\r\n" + request.text);
  for (std::size_t at = 0; (at = lines.find("\r\n", at)) != std::string::npos;) lines.erase(at, 1);
  if (lines.empty() || lines.back() != '\n') lines += '\n';
  std::fputs(lines.c_str(), stderr);
  std::fflush(stderr);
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
    if (!qt::ToolkitStartFailure(argc, argv).empty()) {
      PrintMessageBox(request);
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
