/*
 * Provides a process-wide MediaService that does nothing, for use before a real player is
 * installed.
 */
#include "platform/media.h"

namespace tolmaro::platform {
namespace {

class Silent final : public MediaService {
 public:
  void Play(const Text&) override {}
  void Stop(const Text&) override {}
};

}  // namespace

MediaService& SilentMedia() {
  static Silent media;
  return media;
}

}  // namespace tolmaro::platform
