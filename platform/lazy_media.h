#pragma once
// Media playback kept out of the program's start: the media service that plays lives in a
// loadable module beside the executable (kMediaModuleFileName), loaded at the first "play".
// Until then, and for good when the module cannot be loaded, commands do nothing, as the
// media commands do for a device that is not open.
#include <memory>

#include "platform/media.h"

namespace tolmaro::platform {

// The file name of the media module, looked for in the executable's own folder only.
#ifdef _WIN32
inline constexpr char kMediaModuleFileName[] = "tolmaro-media.dll";
#else
inline constexpr char kMediaModuleFileName[] = "libtolmaro-media.so";
#endif

// What the module's factory makes: a media service that also tells whether a name plays.
class PlayingMediaService : public MediaService {
 public:
  virtual bool IsPlaying(const Text& name) const = 0;
  // How far the last playback of `name` has got into the file, in milliseconds; 0 before it
  // has moved, and after "stop".
  virtual long long PlayedMs(const Text& name) const = 0;
};

// The module exports one C function under this name, of type MediaModuleFactory. It returns a
// new service (deleted through its virtual destructor) or nullptr, and never throws.
inline constexpr char kMediaModuleFactory[] = "tolmaro_create_media_service";
using MediaModuleFactory = PlayingMediaService* (*)();

// The full path of the media module beside the running executable; "" when the executable's
// folder is unknown.
Text MediaModulePath();

// Forwards commands to the module's service, loading the module from `module_path` (a full
// path; nothing is searched) when the first "play" command comes. Commands before that are
// ignored. One attempt only: a module that is missing or unusable leaves the service silent.
// Used on the toolkit's thread, as the module's service must be.
class LazyMediaService final : public MediaService {
 public:
  explicit LazyMediaService(Text module_path);
  ~LazyMediaService() override;
  LazyMediaService(const LazyMediaService&) = delete;
  LazyMediaService& operator=(const LazyMediaService&) = delete;

  void SendCommand(const Text& command) override;

  // Whether the module's service is in place (for tests and diagnostics).
  bool Loaded() const { return service_ != nullptr; }
  // Whether `name` plays right now; false before the module is loaded.
  bool IsPlaying(const Text& name) const;
  // How far the last playback of `name` has got, in milliseconds; 0 before the module is
  // loaded.
  long long PlayedMs(const Text& name) const;

 private:
  Text module_path_;
  bool tried_ = false;
  std::unique_ptr<PlayingMediaService> service_;
};

}  // namespace tolmaro::platform
