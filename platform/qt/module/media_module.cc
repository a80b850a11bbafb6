// The media module (libtolmaro-media.so beside the program): Qt Multimedia playback, loaded by
// the program's LazyMediaService at the first "play" so that the program starts without it.
#include "platform/lazy_media.h"
#include "platform/qt/media_qt.h"

namespace tolmaro::platform {
namespace {

class ModuleMedia final : public PlayingMediaService {
 public:
  void SendCommand(const Text& command) override { media_.SendCommand(command); }
  bool IsPlaying(const Text& name) const override { return media_.IsPlaying(name); }

 private:
  QtMediaService media_;
};

}  // namespace
}  // namespace tolmaro::platform

#ifdef _WIN32
#define TOLMARO_MODULE_EXPORT __declspec(dllexport)
#else
#define TOLMARO_MODULE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" TOLMARO_MODULE_EXPORT tolmaro::platform::PlayingMediaService*
tolmaro_create_media_service() {
  try {
    return new tolmaro::platform::ModuleMedia();
  } catch (...) {
    return nullptr;
  }
}

// The factory has the type the program calls it through.
[[maybe_unused]] static constexpr tolmaro::platform::MediaModuleFactory kFactory =
    &tolmaro_create_media_service;
