#pragma once
// Media command strings through the system's MCI command-string interface.
#include "platform/media.h"

namespace tolmaro::platform {

// Sends commands with mciSendStringA (no return buffer, no callback window) and ignores the
// results. "play <file>" opens a device of its own for the file and plays it; "stop <file>"
// stops and closes that device, so the file is free to be replaced; other commands go as they
// are. Every device still open is closed when the process's static objects go.
MediaService& MciMedia();

// Closes every MCI device this process has open ("close all").
void CloseAllMciDevices();

}  // namespace tolmaro::platform
