#pragma once
// What the toolkit-free code of the framework asks of its backend (gui/<toolkit>/).
#include "gui/message_box.h"

namespace tolmaro::gui::backend {

// Shows a real modal box and returns when it is closed.
void ShowSystemMessageBox(const MessageBoxRequest& request);

}  // namespace tolmaro::gui::backend
