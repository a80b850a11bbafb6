#pragma once
// Speech played in this process: libmpg123 decodes the file (gaplessly: the encoder's delay and
// padding are skipped) and PulseAudio plays it (the PipeWire pulse server serves it too). Each
// playback is a thread of its own with its own connection to the sound server; "stop" ends the
// thread and joins it. No Qt or GStreamer anywhere in the playing path.
#include <chrono>
#include <map>
#include <memory>

#include "platform/media.h"

namespace tolmaro::platform {

class PulseMedia final : public MediaService {
 public:
  struct Options {
    // How long a playback waits for the sound server to accept it (connection and stream)
    // before it gives up in silence.
    std::chrono::milliseconds connect_limit{3000};
    // The latency asked of the sound server: its buffer of decoded sound. Small, so that the
    // first sample is heard at once and "stop" silences at once.
    std::chrono::milliseconds latency{50};
  };

  PulseMedia();
  explicit PulseMedia(Options options);
  // Stops and joins every playback.
  ~PulseMedia() override;
  PulseMedia(const PulseMedia&) = delete;
  PulseMedia& operator=(const PulseMedia&) = delete;

  // Starts a thread that opens and decodes the file and plays it to its end (the file is
  // closed once it is decoded to its end). A missing file, one that holds no MPEG audio, no
  // sound server or one that does not answer within the connect limit: silence, no message.
  void Play(const Text& file) override;
  // Stops that thread and joins it: when it returns the file is closed and nothing of the
  // playback is left.
  void Stop(const Text& file) override;

  // Whether the playback of `file` is still at work (for tests and benchmarks): connecting,
  // decoding or playing; false once it has ended by itself or was stopped.
  bool Playing(const Text& file) const;

 private:
  struct Playback;
  Options options_;
  std::map<Text, std::unique_ptr<Playback>> playbacks_;
};

}  // namespace tolmaro::platform
