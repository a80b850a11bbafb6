// The speech on Windows through mciSendStringA, with no return buffer and no callback window;
// every result is ignored.
//
// A device opened by naming the file in "play <file>" stays open after "stop <file>" and holds
// the file open for reading, so a later run could not write the file anew. Instead Play opens
// a device of its own for the file under an alias (closing one left from an earlier Play
// first), so the file is read afresh each time, and Stop stops and closes that device, which
// lets the file go.
#include "platform/win32/media_win32.h"

#include <windows.h>
// After <windows.h>.
#include <mmsystem.h>

#include <memory>
#include <string>

namespace tolmaro::platform {
namespace {

MCIERROR Send(const Text& command) {
  return ::mciSendStringA(command.c_str(), nullptr, 0, nullptr);
}

}  // namespace

MciMedia::~MciMedia() {
  while (!aliases_.empty()) Stop(aliases_.begin()->first);
}

void MciMedia::Play(const Text& file) {
  Stop(file);
  const Text alias = "tolmaro" + std::to_string(++last_alias_);
  // A file that is missing or cannot be played opens nothing: the play stays silent.
  if (Send("open \"" + file + "\" alias " + alias) != 0) return;
  aliases_[file] = alias;
  Send("play " + alias);
}

void MciMedia::Stop(const Text& file) {
  const auto found = aliases_.find(file);
  if (found == aliases_.end()) return;
  Send("stop " + found->second);
  Send("close " + found->second);
  aliases_.erase(found);
}

void CloseAllMciDevices() {
  Send("close all");
}

std::unique_ptr<MediaService> MakeSystemMedia() {
  return std::make_unique<MciMedia>();
}

}  // namespace tolmaro::platform
