#pragma once
// tolmaro's local translation service, for offline use and tests. It answers
// POST /translate_a/t with a JSON-shaped translation whose Cyrillic letters are KOI8-R bytes,
// and POST /translate_tts with MP3 speech. Loopback only, HTTP/1.0: one answer per connection,
// with Content-Length, then close. Three parts, each behind its own interface: the HTTP side
// (HttpServer, handing requests to a RequestHandler), translations (a Translator: the Apertium
// engine of apertium.h in the program, a small phrase table of phrase_table.h in tests) and
// speech (a Speaker).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolmaro::localservice {

// --- Text work, exposed for tests -----------------------------------------------------------

// Decodes one form component: "%XX" to its byte, "+" to a blank; a "%" that is not followed by
// two hexadecimal digits stays as it is.
std::string PercentDecode(std::string_view text);

// The fields of an application/x-www-form-urlencoded body; a later field of the same name wins.
std::map<std::string, std::string> ParseForm(std::string_view body);

// UTF-8 to KOI8-R, by the program's own KOI8 table (translate/koi_to_win.h): ASCII and the
// Russian letters (ё and Ё included) as KOI8-R has them; any other character (and each
// malformed byte) becomes "?".
std::string Utf8ToKoi8(std::string_view utf8);

// KOI8 to UTF-8 as the program shows it (its KOI8 table, then Windows-1251).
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

// --- Speech --------------------------------------------------------------------------------

class Speaker {
 public:
  virtual ~Speaker() = default;
  // MP3 speech of UTF-8 text in the voice of a program language code; never empty (the bundled
  // speech when nothing better can be made). Called from several threads at once.
  virtual std::string Speak(const std::string& utf8, const std::string& lang) = 0;
};

// Always the bundled speech.
class BundledSpeaker final : public Speaker {
 public:
  std::string Speak(const std::string& utf8, const std::string& lang) override;
};

// The programs speech is made with.
struct SpeechPrograms {
  // The synthesiser and the switches it always gets ("--path=..." for its data).
  std::vector<std::string> espeak = {"espeak-ng"};
  std::string lame = "lame";  // the MP3 encoder
};

// espeak-ng in the language's voice, then lame; the bundled speech when either fails. The
// last few answers are kept.
class SynthesizingSpeaker final : public Speaker {
 public:
  explicit SynthesizingSpeaker(SpeechPrograms programs = {}) : programs_(std::move(programs)) {}
  std::string Speak(const std::string& utf8, const std::string& lang) override;

 private:
  SpeechPrograms programs_;
  std::mutex mutex_;
  std::map<std::string, std::string> cache_;  // text + "\n" + lang -> MP3 bytes
};

// --- HTTP ------------------------------------------------------------------------------------

// A request as the HTTP side hands it on: the head already checked, the body complete.
struct Request {
  std::string method;
  std::string path;
  std::string body;
  // Set while the server stops: work that waits should give up.
  const std::atomic<bool>* stopping = nullptr;
};

struct Reply {
  int status = 200;
  std::string reason;  // the status line's words; empty: the usual ones for `status`
  std::string content_type;
  std::string body;
  std::string extra_headers;  // whole lines, each ending in "\r\n"
  bool close_without_answer = false;

  // A text/plain answer.
  static Reply Plain(int status, std::string body, std::string reason = std::string()) {
    Reply reply;
    reply.status = status;
    reply.reason = std::move(reason);
    reply.content_type = "text/plain";
    reply.body = std::move(body);
    return reply;
  }
};

// The whole answer as it goes on the wire: HTTP/1.0, Content-Length, Connection: close.
std::string FormatReply(const Reply& reply);

class RequestHandler {
 public:
  virtual ~RequestHandler() = default;
  // Called on one of the server's worker threads, several at once.
  virtual Reply Handle(const Request& request) = 0;
};

// What the service accepts, checked on the request head before anything else: a request with
// an Origin header comes from a web page (403); a Host that names anything but a loopback
// address or localhost is one a browser was pointed at by another name (421). A missing Host is
// accepted: HTTP/1.0 has none, and every browser sends one. Empty: accepted; otherwise the
// refusal.
std::optional<Reply> RefusalFor(const std::optional<std::string>& host,
                                const std::optional<std::string>& origin);

struct HttpOptions {
  int port = 0;        // 0: an ephemeral port
  int listen_fd = -1;  // an already listening socket to serve on; -1: open 127.0.0.1:port
  std::shared_ptr<RequestHandler> handler;
  // A connection that sends nothing for this long (its head or body unfinished) is closed.
  std::chrono::seconds idle_timeout{5};
  // A connection whose request (head and body) is not complete this long after it opened is
  // closed, however it trickles its bytes.
  std::chrono::milliseconds request_deadline{std::chrono::seconds(10)};
  std::size_t max_connections = 256;
  std::size_t workers = 8;  // requests worked on at once
  bool log_requests = false;
};

// The HTTP side on libmicrohttpd: one event-driven thread reads every connection's head and
// body (a slow or stalled client holds nothing but its own connection), complete requests go
// to a few worker threads, and each answer is written as HTTP/1.0 with Content-Length, then the
// connection closes.
class HttpServer {
 public:
  static constexpr std::size_t kMaxBody = 1024 * 1024;

  // Throws std::runtime_error when it cannot listen, std::invalid_argument with no handler.
  explicit HttpServer(HttpOptions options);
  ~HttpServer();  // Stop()
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int Port() const { return port_; }
  // Stops accepting, lets the requests being worked on finish, closes every connection.
  void Stop();
  std::size_t RequestCount() const { return requests_.load(); }

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::atomic<std::size_t> requests_{0};
};

// --- The service -----------------------------------------------------------------------------

// The service's answers: POST /translate_a/t from the translator, POST /translate_tts from the
// speaker.
class Service final : public RequestHandler {
 public:
  Service(std::shared_ptr<Translator> translator, std::shared_ptr<Speaker> speaker);
  Reply Handle(const Request& request) override;

 private:
  std::shared_ptr<Translator> translator_;
  std::shared_ptr<Speaker> speaker_;
};

enum class SpeechSource { kSynthesize, kBundled };

// A layer put around the service's handler (the test switches use one); returns the handler
// to serve with.
using HandlerLayer =
    std::function<std::shared_ptr<RequestHandler>(std::shared_ptr<RequestHandler>)>;

struct Options {
  int port = 0;        // 0: an ephemeral port
  int listen_fd = -1;  // an already listening socket (socket activation); -1: open 127.0.0.1:port
  // Where translations come from; the server shares it. Required.
  std::shared_ptr<Translator> translator;
  SpeechSource speech = SpeechSource::kSynthesize;  // espeak-ng + lame when both are there
  SpeechPrograms speech_programs;                   // which espeak-ng and lame
  HandlerLayer layer;                               // none by default
  std::chrono::seconds idle_timeout{5};             // see HttpOptions
  std::chrono::milliseconds request_deadline{std::chrono::seconds(10)};  // see HttpOptions
  bool log_requests = false;  // one line per request on standard error
};

// The service on its HTTP server.
class Server {
 public:
  // Listens (or takes options.listen_fd) and serves on threads of its own. Throws
  // std::runtime_error when it cannot listen, std::invalid_argument with no translator.
  explicit Server(Options options);

  int Port() const { return http_->Port(); }
  void Stop() { http_->Stop(); }
  std::size_t RequestCount() const { return http_->RequestCount(); }

 private:
  std::unique_ptr<HttpServer> http_;
};

}  // namespace tolmaro::localservice
