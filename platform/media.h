#pragma once
// Playing the speech file: "play" starts a file from its beginning and returns at once,
// "stop" ends what plays of it. Nothing is reported: a file that cannot be played, or a system
// without sound, is silence.
#include <memory>

#include "platform/text.h"

namespace tolmaro::platform {

class MediaService {
 public:
  virtual ~MediaService() = default;
  // Plays `file` (resolved against the current directory when the call comes) from its start,
  // in the background; an earlier playback of the same file is stopped first. Never throws.
  virtual void Play(const Text& file) = 0;
  // Stops the playback of `file`, if any. Returns once the file is closed, so that it can be
  // written anew. Never throws.
  virtual void Stop(const Text& file) = 0;
};

// A media service that does nothing: the default until the program installs a real one.
MediaService& SilentMedia();

// The system's player: on Linux decoding with libmpg123 and playing through PulseAudio in this
// process (platform/pulse/), on Windows the MCI command strings (platform/win32/). Made by the
// program at start and released before it ends, which stops every playback and closes every
// device it opened.
std::unique_ptr<MediaService> MakeSystemMedia();

}  // namespace tolmaro::platform
