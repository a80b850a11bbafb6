// The media module beside the executable, loaded only when the first speech plays.
#include "app/program_media.h"
#include "platform/lazy_media.h"

namespace tolmaro {

std::shared_ptr<platform::MediaService> MakeProgramMedia() {
  return std::make_shared<platform::LazyMediaService>(platform::MediaModulePath());
}

}  // namespace tolmaro
