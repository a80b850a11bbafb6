// The service's answers (translation and speech) and the service on its HTTP server.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/cp1251.h"
#include "tools/local-service/local_service.h"
#include "tools/local-service/process.h"
#include "translate/languages/languages.h"

namespace tolmaro::localservice {
namespace {

using Clock = std::chrono::steady_clock;

// A language code safe to hand to the speech synthesiser as its voice: letters and "-" only.
bool IsPlainLanguage(const std::string& lang) {
  if (lang.empty() || lang.size() > 15) return false;
  for (const char c : lang) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  }
  return true;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  return bytes;
}

// Speech from espeak-ng and lame in a private temporary folder (the tools run there, so that
// they are given plain file names); empty when either fails.
std::string Synthesize(const SpeechPrograms& programs, const std::string& utf8,
                       const std::string& lang) {
  if (!IsPlainLanguage(lang)) return std::string();
  // The program's table names the synthesiser's voice for each code.
  const languages::Language* language = languages::Find(lang);
  if (language == nullptr || *language->voice == '\0') return std::string();
  const std::string voice = language->voice;
  const std::string folder = MakePrivateFolder();
  if (folder.empty()) return std::string();
  const std::filesystem::path dir = PathFromUtf8(folder);
  std::string result;
  {
    std::ofstream out(dir / "speech.txt", std::ios::binary);
    out << utf8;
  }
  StageOptions in_folder;
  in_folder.working_dir = folder;
  // The text goes in through a file, never on a command line.
  Command espeak = programs.espeak;
  espeak.insert(espeak.end(), {"-v", voice, "-f", "speech.txt", "-w", "speech.wav"});
  if (RunTool(espeak, std::chrono::seconds(10), in_folder) &&
      RunTool({programs.lame, "--quiet", "-m", "m", "-b", "32", "--resample", "16", "speech.wav",
               "speech.mp3"},
              std::chrono::seconds(10), in_folder)) {
    result = ReadFile(dir / "speech.mp3");
  }
  std::error_code error;
  std::filesystem::remove_all(dir, error);
  return result;
}

}  // namespace

// --- Speech ------------------------------------------------------------------------------------

std::string BundledSpeaker::Speak(const std::string& /*utf8*/, const std::string& /*lang*/) {
  return std::string(BundledSpeech());
}

std::string SynthesizingSpeaker::Speak(const std::string& text, const std::string& lang) {
  if (text.empty()) return std::string(BundledSpeech());
  const std::string key = text + "\n" + lang;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
  }
  std::string mp3 = Synthesize(programs_, text.substr(0, 2000), lang);
  if (mp3.empty()) return std::string(BundledSpeech());
  std::lock_guard<std::mutex> lock(mutex_);
  if (cache_.size() >= 32) cache_.clear();
  cache_[key] = mp3;
  return mp3;
}

// --- The service -------------------------------------------------------------------------------

Service::Service(std::shared_ptr<Translator> translator, std::shared_ptr<Speaker> speaker)
    : translator_(std::move(translator)), speaker_(std::move(speaker)) {
  if (!translator_) throw std::invalid_argument("no translator");
  if (!speaker_) throw std::invalid_argument("no speaker");
}

Reply Service::Handle(const Request& request) {
  const std::string& path = request.path;
  if (path != "/translate_a/t" && path != "/translate_tts") {
    return Reply::Plain(404, "not found\n");
  }
  if (request.method != "POST") return Reply::Plain(405, "only POST\n");
  auto form = ParseForm(request.body);
  if (path == "/translate_a/t") {
    const std::string& sl = form["sl"];
    const std::string& tl = form["tl"];
    const std::string src = sl.empty() ? std::string("auto") : sl;
    const Translation translation = translator_->Translate(form["text"], src, tl);
    // The codes go back in the status line only when they are plain (they came from outside).
    const std::string pair =
        IsPlainLanguage(src) && IsPlainLanguage(tl) ? "from " + src + " to " + tl : "for this pair";
    switch (translation.outcome) {
      case Translation::Outcome::kDone:
        break;
      case Translation::Outcome::kNoDirection:
        return Reply::Plain(400, "no translation " + pair + " is installed\n",
                            "No translation " + pair);
      case Translation::Outcome::kTimedOut:
        return Reply::Plain(504, "the translation engine did not answer in time\n",
                            "Translation engine timed out");
      case Translation::Outcome::kFailed:
        return Reply::Plain(502, "the translation engine failed\n", "Translation engine failed");
    }
    Reply reply;
    reply.content_type = "application/json; charset=KOI8-R";
    reply.body = TranslationAnswerBody(translation.text, form["text"], src);
    return reply;
  }
  // The run sends the translated text as it cut it: KOI8-R bytes read as Windows-1251.
  const std::string spoken = Koi8ToUtf8(cp1251::FromUtf8(form["q"]));
  Reply reply;
  reply.content_type = "audio/mpeg";
  reply.body = speaker_->Speak(spoken, form["tl"]);
  return reply;
}

// --- The server --------------------------------------------------------------------------------

Server::Server(Options options) {
  if (!options.translator) throw std::invalid_argument("no translator");
  std::shared_ptr<Speaker> speaker;
  if (options.speech == SpeechSource::kBundled) {
    speaker = std::make_shared<BundledSpeaker>();
  } else {
    speaker = std::make_shared<SynthesizingSpeaker>(std::move(options.speech_programs));
  }
  std::shared_ptr<RequestHandler> handler =
      std::make_shared<Service>(std::move(options.translator), std::move(speaker));
  if (options.layer) handler = options.layer(std::move(handler));
  HttpOptions http;
  http.port = options.port;
  http.listen_fd = options.listen_fd;
  http.handler = std::move(handler);
  http.idle_timeout = options.idle_timeout;
  http.request_deadline = options.request_deadline;
  http.log_requests = options.log_requests;
  http_ = std::make_unique<HttpServer>(std::move(http));
}

}  // namespace tolmaro::localservice
