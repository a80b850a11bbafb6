// The system's MCI command strings (one service for the process; it closes its devices when
// the process ends).
#include "app/program_media.h"
#include "platform/win32/media_win32.h"

namespace tolmaro {

std::shared_ptr<platform::MediaService> MakeProgramMedia() {
  return {std::shared_ptr<void>(), &platform::MciMedia()};
}

}  // namespace tolmaro
