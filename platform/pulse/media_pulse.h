#pragma once
// Speech played in this process: libmpg123 decodes the file (gaplessly: the encoder's delay and
// padding are skipped) and PulseAudio plays it (the PipeWire pulse server serves it too), through
// its asynchronous API. One thread of the player's own, started at the first play and joined
// when the player goes, plays one file at a time, each with a connection of its own to the sound
// server; "stop" ends that playback and waits until it has closed the file. (A thread per play
// was measured as well: glibc gave the new threads fresh malloc arenas now and then, and the
// process grew by 548 kB over 1,000 plays; with one thread it stays flat.) No Qt or GStreamer
// anywhere in the playing path.
#include <chrono>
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

  // Has the player's thread open and decode the file and play it to its end (the file is
  // closed once it is decoded to its end); whatever played before ends. A missing file, one
  // that holds no MPEG audio, no sound server or one that does not answer within the connect
  // limit: silence, no message. Returns at once.
  void Play(const Text& file) override;
  // Ends the playback of `file`: when it returns the file is closed and the playback has left
  // the sound server.
  void Stop(const Text& file) override;

  // Whether the playback of `file` is still at work (for tests and benchmarks): waiting for the
  // thread, connecting, decoding or playing; false once it has ended by itself or was stopped.
  bool Playing(const Text& file) const;

 private:
  struct Worker;
  Options options_;
  std::unique_ptr<Worker> worker_;
};

}  // namespace tolmaro::platform
