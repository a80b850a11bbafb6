#pragma once
// Media command strings through the system's MCI command-string interface.
#include "platform/media.h"

namespace tolmaro::platform {

// Sends each command with mciSendStringA (no return buffer, no callback window) and ignores
// the result. Closes every device it opened when the process ends.
MediaService& MciMedia();

}  // namespace tolmaro::platform
