#include "platform/win32/media_win32.h"

#include <mmsystem.h>
#include <windows.h>

namespace tolmaro::platform {
namespace {

class Mci final : public MediaService {
 public:
  ~Mci() override { ::mciSendStringA("close all", nullptr, 0, nullptr); }
  void SendCommand(const Text& command) override {
    ::mciSendStringA(command.c_str(), nullptr, 0, nullptr);
  }
};

}  // namespace

MediaService& MciMedia() {
  static Mci media;
  return media;
}

}  // namespace tolmaro::platform
