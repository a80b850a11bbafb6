#pragma once
// tolmaro's local translation service, for offline use and tests. It answers
// POST /translate_a/t with a JSON-shaped translation whose Cyrillic letters are KOI8-R bytes,
// and POST /translate_tts with MP3 speech. Loopback only, HTTP/1.0: one answer per connection,
// with Content-Length, then close. The translations come from a Translator: the Apertium
// engine (apertium.h) in the program, a small phrase table (phrase_table.h) in tests.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tolmaro::localservice {

// --- Text work, exposed for tests -----------------------------------------------------------

// Decodes one form component: "%XX" to its byte, "+" to a blank; a "%" that is not followed by
// two hexadecimal digits stays as it is.
std::string PercentDecode(std::string_view text);

// The fields of an application/x-www-form-urlencoded body; a later field of the same name wins.
std::map<std::string, std::string> ParseForm(std::string_view body);

// UTF-8 to code points; a malformed sequence gives U+FFFD for its first byte.
std::u32string DecodeUtf8(std::string_view utf8);
std::string EncodeUtf8(std::u32string_view text);

// UTF-8 to KOI8-R: ASCII unchanged, the Russian letters (and Ё, ё) to their KOI8-R bytes,
// everything else to "?". Malformed UTF-8 becomes "?" too.
std::string Utf8ToKoi8(std::string_view utf8);

// KOI8-R to UTF-8, the inverse of the letters above (other bytes above 0x7F become U+FFFD).
std::string Koi8ToUtf8(std::string_view koi8);

// The body of a translation answer: {"sentences":[{"trans":"...","orig":"...","backend":1}],
// "src":"..."} with both texts in KOI8-R and escaped as JSON strings.
std::string TranslationAnswerBody(std::string_view translated_utf8, std::string_view orig_utf8,
                                  std::string_view source_lang);

// The bundled speech: a short MP3 of a spoken Russian phrase.
std::string_view BundledSpeech();

// --- Translators -----------------------------------------------------------------------------

struct Translation {
  enum class Outcome {
    kDone,         // `text` holds the translation
    kNoDirection,  // nothing here translates from the source language into the target one
    kTimedOut,     // the engine did not answer in time
    kFailed,       // the engine crashed, answered nothing or answered out of step
  };
  Outcome outcome = Outcome::kFailed;
  std::string text;  // UTF-8
};

class Translator {
 public:
  virtual ~Translator() = default;
  // Translates UTF-8 text between two of the program's language codes ("ru", "en", "zh-CN").
  // Called from several threads at once.
  virtual Translation Translate(std::string_view utf8, std::string_view source_lang,
                                std::string_view target_lang) = 0;
};

// --- The server ------------------------------------------------------------------------------

enum class FaultTarget { kBoth, kTranslate, kSpeech };
enum class SpeechSource { kSynthesize, kBundled };

struct Options {
  int port = 0;  // 0: an ephemeral port
  // A listening socket to serve on instead of opening one on `port` (the server takes it over
  // and closes it when it stops); -1: open its own.
  int listen_fd = -1;
  // Where translations come from; the server shares it. Required.
  std::shared_ptr<Translator> translator;
  int status = 0;            // 0: answer normally; else answer with this status
  int delay_ms = 0;          // wait this long before answering
  bool close_early = false;  // read the request, then close without answering
  std::string set_cookie;    // a Set-Cookie header on the translation answer, when set
  FaultTarget fault_on = FaultTarget::kBoth;        // which endpoint the three faults above hit
  SpeechSource speech = SpeechSource::kSynthesize;  // espeak-ng + lame when both are there
  bool log_requests = false;                        // one line per request on standard error
};

class Server {
 public:
  static constexpr std::size_t kMaxConnections = 16;
  static constexpr std::size_t kMaxHead = 64 * 1024;
  static constexpr std::size_t kMaxBody = 1024 * 1024;
  static constexpr std::chrono::milliseconds kIoTimeout{10000};

  // Listens on 127.0.0.1 and serves on a thread of its own. Throws std::runtime_error when it
  // cannot listen, std::invalid_argument for a Set-Cookie value with a line break or no
  // translator.
  explicit Server(Options options);
  ~Server();  // Stop()
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int Port() const { return port_; }
  // Stops accepting, waits for the connections being served (each bounded by kIoTimeout).
  void Stop();
  std::size_t RequestCount() const { return requests_.load(); }

 private:
  void AcceptLoop();
  void Serve(int fd);
  std::string Answer(const std::string& method, const std::string& path, const std::string& body);
  std::string Speech(const std::string& text, const std::string& lang);

  Options options_;
  int listen_fd_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> requests_{0};
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t active_ = 0;
  std::map<std::string, std::string> speech_cache_;  // text + "\n" + lang -> MP3 bytes
  std::thread thread_;
};

}  // namespace tolmaro::localservice
