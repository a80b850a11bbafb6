#pragma once
// Media command strings through the system's MCI command-string interface.
#include "platform/media.h"

namespace tolmaro::platform {

// Sends each command with mciSendStringA (no return buffer, no callback window) and ignores
// the result. Every device it opened is closed when the process's static objects go; the
// program closes them itself before it ends with CloseAllMciDevices().
MediaService& MciMedia();

// Closes every MCI device this process has open ("close all").
void CloseAllMciDevices();

}  // namespace tolmaro::platform
