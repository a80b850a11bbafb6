// The real message box on Win32: MessageBoxA, owned by the form asked for. The system's box
// copies caption and text with Ctrl+C itself.
#include <windows.h>

#include "gui/backend.h"
#include "gui/win32/win32.h"

namespace tolmaro::gui::backend {

void ShowSystemMessageBox(const MessageBoxRequest& request) {
  HWND owner = request.owner != nullptr ? request.owner->impl().hwnd : nullptr;
  UINT style = MB_OK;
  if (request.icon == MessageIcon::kStop) style |= MB_ICONSTOP;
  // Without an owner the box still keeps the program's other windows from input while open.
  if (owner == nullptr) style |= MB_TASKMODAL;
  MessageBoxA(owner, request.text.c_str(), request.caption.c_str(), style);
}

}  // namespace tolmaro::gui::backend
