#pragma once
// The media service the program's translation runs play the speech with: Qt Multimedia in a
// module loaded at the first "play" on Linux, the system's MCI commands on Windows (the source
// is chosen in CMake).
#include <memory>

#include "platform/media.h"

namespace tolmaro {

std::shared_ptr<platform::MediaService> MakeProgramMedia();

}  // namespace tolmaro
