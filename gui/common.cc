// The toolkit-free part of the framework: the period rule, the message-box seam and the text a
// box copies to the clipboard.
#include <atomic>

#include "gui/application.h"
#include "gui/backend.h"
#include "gui/message_box.h"

namespace tolmaro::gui {

Text ExceptionMessageText(const Text& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > 0x2E) return message + ".";
  return message;
}

Text MessageOf(const std::exception& failure) {
  if (const auto* own = dynamic_cast<const Exception*>(&failure)) return own->Message();
  return failure.what();
}

namespace {
std::atomic<MessageBoxHandler*> g_handler{nullptr};
}  // namespace

MessageBoxHandler* SetMessageBoxHandler(MessageBoxHandler* handler) {
  return g_handler.exchange(handler);
}

void ShowMessageBox(const MessageBoxRequest& request) {
  if (MessageBoxHandler* handler = g_handler.load()) {
    handler->Show(request);
    return;
  }
  backend::ShowSystemMessageBox(request);
}

Text MessageBoxClipboardText(const Text& caption, const Text& text) {
  const Text separator = "---------------------------\r\n";
  // The button row names each button followed by three blanks, as Windows writes it.
  return separator + caption + "\r\n" + separator + text + "\r\n" + separator + "OK   \r\n" +
         separator;
}

}  // namespace tolmaro::gui
