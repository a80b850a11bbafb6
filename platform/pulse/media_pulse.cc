#include "platform/pulse/media_pulse.h"

#include <fcntl.h>
#include <mpg123.h>
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tolmaro::platform {
namespace {

using Clock = std::chrono::steady_clock;

// One MPEG audio file, decoded to signed 16-bit samples at the file's own rate and channels.
// The file is opened with close-on-exec (a decoder started meanwhile must not inherit it).
class Decoder {
 public:
  Decoder() = default;
  ~Decoder() { Close(); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Opens `path` and reads up to the first frame; false when it is missing or holds no MPEG
  // audio.
  bool Open(const Text& path) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) return false;
    handle_ = mpg123_new(nullptr, nullptr);
    if (handle_ == nullptr) return false;
    // Gapless: the encoder's delay and padding (LAME's header tells them) are not played. Quiet:
    // a broken file says nothing.
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    mpg123_format_none(handle_);
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i) {
      mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    if (mpg123_open_fd(handle_, fd_) != MPG123_OK) return false;
    int encoding = 0;
    if (mpg123_getformat(handle_, &rate_, &channels_, &encoding) != MPG123_OK) return false;
    return rate_ > 0 && (channels_ == 1 || channels_ == 2);
  }

  long Rate() const { return rate_; }
  int Channels() const { return channels_; }

  // Decodes into `out` up to `size` bytes (a whole number of sample frames) and returns how
  // many it gave; 0 at the end of the file, or where it cannot be decoded further.
  std::size_t Read(unsigned char* out, std::size_t size) {
    if (handle_ == nullptr) return 0;
    const std::size_t frame = 2 * static_cast<std::size_t>(channels_);
    for (;;) {
      std::size_t done = 0;
      const int result = mpg123_read(handle_, out, size, &done);
      done -= done % frame;
      if (done > 0) return done;
      if (result == MPG123_NEW_FORMAT) {
        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_getformat(handle_, &rate, &channels, &encoding);
        if (rate == rate_ && channels == channels_) continue;  // the same: go on
      }
      if (result != MPG123_OK) return 0;  // the end, an error, or another format mid-file
    }
  }

  // Lets go of the file.
  void Close() {
    if (handle_ != nullptr) {
      mpg123_close(handle_);
      mpg123_delete(handle_);
      handle_ = nullptr;
    }
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

 private:
  int fd_ = -1;
  mpg123_handle* handle_ = nullptr;
  long rate_ = 0;
  int channels_ = 0;
};

}  // namespace

// The player's thread and the main loop of its connections to the sound server, which that
// thread alone runs. It plays one file at a time, each with a connection of its own. A stop
// sets the flag and wakes the loop: the playback ends at once.
struct PulseMedia::Worker {
  explicit Worker(Options player_options) : options(player_options), loop(pa_mainloop_new()) {}
  ~Worker() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      quit = true;
      request.reset();
      StopCurrent();
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
    if (loop != nullptr) pa_mainloop_free(loop);
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // With the mutex held.
  void StopCurrent() {
    stop.store(true);
    if (loop != nullptr) pa_mainloop_wakeup(loop);
  }

  void Serve() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return quit || request.has_value(); });
      if (quit) return;
      current = std::move(*request);
      request.reset();
      busy = true;
      stop.store(false);
      lock.unlock();
      {
        Decoder decoder;
        if (decoder.Open(current)) Play(decoder);
      }  // the file is closed here at the latest
      lock.lock();
      busy = false;
      current.clear();
      changed.notify_all();
    }
  }

  // Waits for what happens next on the connection, at most until `deadline`; false when the
  // loop failed, the deadline passed or a stop was asked.
  bool Iterate(Clock::time_point deadline) {
    if (stop.load()) return false;
    int timeout_us = -1;
    if (deadline != Clock::time_point::max()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      timeout_us =
          static_cast<int>(std::min<long long>(left.count(), std::numeric_limits<int>::max()));
    }
    if (pa_mainloop_prepare(loop, timeout_us) < 0 || pa_mainloop_poll(loop) < 0 ||
        pa_mainloop_dispatch(loop) < 0) {
      return false;
    }
    return !stop.load();
  }

  // Runs the loop until `reached` holds; false when it did not by `deadline` or a stop came.
  bool RunUntil(const std::function<bool()>& reached, Clock::time_point deadline) {
    while (!reached()) {
      if (!Iterate(deadline)) return false;
    }
    return !stop.load();
  }

  void Play(Decoder& decoder) {
    pa_context* const context = pa_context_new(pa_mainloop_get_api(loop), "tolmaro");
    if (context == nullptr) return;
    // Never starts a sound server of its own: without one there is silence.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
      const auto deadline = Clock::now() + options.connect_limit;
      const bool ready = RunUntil(
          [&] {
            const pa_context_state_t state = pa_context_get_state(context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
          },
          deadline);
      if (ready && pa_context_get_state(context) == PA_CONTEXT_READY) {
        PlayOn(context, decoder, deadline);
      }
      pa_context_disconnect(context);
    }
    pa_context_unref(context);
  }

  void PlayOn(pa_context* context, Decoder& decoder, Clock::time_point deadline) {
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16NE;
    spec.rate = static_cast<std::uint32_t>(decoder.Rate());
    spec.channels = static_cast<std::uint8_t>(decoder.Channels());
    pa_stream* const stream = pa_stream_new(context, "speech", &spec, nullptr);
    if (stream == nullptr) return;
    // A small buffer, the server's latency set to match (ADJUST_LATENCY): playback starts as
    // soon as that little is written, and the sink does not wait out a long latency first.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(
        static_cast<pa_usec_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(options.latency).count()),
        &spec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    if (pa_stream_connect_playback(stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                   nullptr) >= 0 &&
        RunUntil(
            [&] {
              const pa_stream_state_t state = pa_stream_get_state(stream);
              return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
            },
            deadline) &&
        pa_stream_get_state(stream) == PA_STREAM_READY) {
      Feed(stream, decoder);
    }
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
  }

  // Writes decoded sound as fast as the server takes it; at the end of the file lets go of
  // the file and waits until the server has played everything.
  void Feed(pa_stream* stream, Decoder& decoder) {
    const std::size_t frame = pa_frame_size(pa_stream_get_sample_spec(stream));
    std::vector<unsigned char> buffer(16384 - 16384 % frame);
    bool drained = false;
    pa_operation* drain = nullptr;
    while (pa_stream_get_state(stream) == PA_STREAM_READY) {
      if (drain == nullptr) {
        std::size_t wanted = pa_stream_writable_size(stream);
        if (wanted == static_cast<std::size_t>(-1)) break;
        wanted -= wanted % frame;
        while (wanted > 0) {
          const std::size_t got = decoder.Read(buffer.data(), std::min(wanted, buffer.size()));
          if (got == 0) {
            decoder.Close();
            drain = pa_stream_drain(
                stream, [](pa_stream*, int, void* flag) { *static_cast<bool*>(flag) = true; },
                &drained);
            if (drain == nullptr) drained = true;
            break;
          }
          if (pa_stream_write(stream, buffer.data(), got, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            drained = true;  // the stream failed: nothing more to play
            break;
          }
          wanted -= got;
        }
      }
      if (drained || !Iterate(Clock::time_point::max())) break;
    }
    if (drain != nullptr) {
      if (pa_operation_get_state(drain) == PA_OPERATION_RUNNING) pa_operation_cancel(drain);
      pa_operation_unref(drain);
    }
  }

  const Options options;
  pa_mainloop* const loop;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Text> request;  // the file to play next
  Text current;                 // the file playing now
  bool busy = false;            // a playback is at work (opening, connecting, playing)
  bool quit = false;
  std::thread thread;
};

PulseMedia::PulseMedia() : PulseMedia(Options()) {}

PulseMedia::PulseMedia(Options options) : options_(options) {}

// The worker's destructor stops the playback and joins the thread.
PulseMedia::~PulseMedia() = default;

void PulseMedia::Play(const Text& file) {
  if (file.empty()) return;
  try {
    if (!worker_) {
      auto worker = std::make_unique<Worker>(options_);
      if (worker->loop == nullptr) return;
      Worker& started = *worker;
      started.thread = std::thread([&started] { started.Serve(); });
      worker_ = std::move(worker);
    }
  } catch (const std::exception&) {
    return;  // no memory or no thread for it: silence, as for any playback that cannot be
  }
  {
    std::lock_guard<std::mutex> lock(worker_->mutex);
    // One voice at a time: what plays now ends, this file plays next.
    if (worker_->busy) worker_->StopCurrent();
    worker_->request = file;
  }
  worker_->changed.notify_all();
}

void PulseMedia::Stop(const Text& file) {
  if (!worker_) return;
  std::unique_lock<std::mutex> lock(worker_->mutex);
  if (worker_->request == file) worker_->request.reset();
  if (worker_->busy && worker_->current == file) {
    worker_->StopCurrent();
    // Until the playback has closed the file and left the connection.
    worker_->changed.wait(lock, [&] { return !worker_->busy || worker_->current != file; });
  }
}

bool PulseMedia::Playing(const Text& file) const {
  if (!worker_) return false;
  std::lock_guard<std::mutex> lock(worker_->mutex);
  return worker_->request == file || (worker_->busy && worker_->current == file);
}

std::unique_ptr<MediaService> MakeSystemMedia() {
  return std::make_unique<PulseMedia>();
}

}  // namespace tolmaro::platform
