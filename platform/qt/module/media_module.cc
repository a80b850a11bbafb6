// The media module (libtolmaro-media.so beside the program): Qt Multimedia playback, loaded by
// the program's LazyMediaService at the first "play" so that the program starts without it.
// The player program it starts for each playback lies beside it.
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "platform/lazy_media.h"
#include "platform/qt/media_qt.h"

namespace tolmaro::platform {
namespace {

// The full path of the player beside this module; "" when this module's path is unknown.
Text PlayerPath() {
  Text module;
#ifdef _WIN32
  HMODULE self = nullptr;
  char path[MAX_PATH + 1] = {};
  if (GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&PlayerPath), &self) &&
      GetModuleFileNameA(self, path, MAX_PATH) > 0) {
    module = path;
  }
  const char separator = '\\';
#else
  Dl_info info{};
  if (::dladdr(reinterpret_cast<const void*>(&PlayerPath), &info) != 0 &&
      info.dli_fname != nullptr) {
    module = info.dli_fname;
  }
  const char separator = '/';
#endif
  const auto last = module.rfind(separator);
  if (last == Text::npos) return Text();
  return module.substr(0, last + 1) + kPlayerFileName;
}

class ModuleMedia final : public PlayingMediaService {
 public:
  ModuleMedia() : media_(PlayerPath()) {}
  void SendCommand(const Text& command) override { media_.SendCommand(command); }
  bool IsPlaying(const Text& name) const override { return media_.IsPlaying(name); }
  long long PlayedMs(const Text& name) const override { return media_.PlayedMs(name); }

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
