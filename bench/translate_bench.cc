// Throughput of KoiToWin and of the source normalisation on a few MB of Cyrillic text, and one
// complete RunTranslation against the local service (with its phrase table) on loopback next to
// the same two posts made by libcurl.
//
//   build/bench/bench/translate_bench --benchmark_repetitions=10
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "net/service_client.h"
#include "platform/cp1251.h"
#include "tools/local-service/phrase_table.h"
#include "translate/answer_text.h"
#include "translate/koi_to_win.h"
#include "translate/translate.h"

namespace {

using namespace tolmaro;

constexpr std::size_t kTextBytes = 4 * 1024 * 1024;

// Russian prose repeated to `size` bytes, in KOI8-R (from the local service's encoder) or in
// Windows-1251.
std::string Prose(std::size_t size, bool koi8) {
  const std::string utf8 =
      "Съешь же ещё этих мягких французских булок да выпей чаю. Широкая электрификация южных "
      "губерний даст мощный толчок подъёму сельского хозяйства...\r\n";
  const std::string unit = koi8 ? localservice::Utf8ToKoi8(utf8) : cp1251::FromUtf8(utf8);
  std::string text;
  text.reserve(size + unit.size());
  while (text.size() < size) text += unit;
  text.resize(size);
  return text;
}

void BM_KoiToWin(benchmark::State& state) {
  const std::string text = Prose(kTextBytes, true);
  for (auto _ : state) {
    std::string out = KoiToWin(text);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_KoiToWin)->Unit(benchmark::kMicrosecond);

// The conversion alone, into a buffer made once: no allocation in the loop.
void BM_KoiToWinIntoBuffer(benchmark::State& state) {
  const std::string text = Prose(kTextBytes, true);
  std::string out(text.size(), '\0');
  for (auto _ : state) {
    KoiToWin(text.data(), out.data(), text.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_KoiToWinIntoBuffer)->Unit(benchmark::kMicrosecond);

void BM_NormaliseSource(benchmark::State& state) {
  const std::string text = Prose(kTextBytes, false);
  for (auto _ : state) {
    std::string out = NormaliseSource(text);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_NormaliseSource)->Unit(benchmark::kMicrosecond);

// ---- A run against the local service, and the same two posts by libcurl ------------------------

class NoDecoder final : public platform::ProcessLauncher {
 public:
  void StartHidden(const Text&, const std::vector<Text>&, const Text&) override {}
};

// A temporary folder under `parent` (removed at the end) and a local service with the phrase
// table.
struct Fixture {
  explicit Fixture(const char* parent = "/tmp") : server(MakeOptions()) {
    std::string pattern = std::string(parent) + "/tolmaro-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) dir = pattern;
    base = "http://127.0.0.1:" + std::to_string(server.Port());
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  static localservice::Options MakeOptions() {
    localservice::Options o;
    o.translator = std::make_shared<localservice::PhraseTable>();
    o.speech = localservice::SpeechSource::kBundled;
    return o;
  }
  localservice::Server server;
  std::filesystem::path dir;
  std::string base;
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

const Text kSource = cp1251::FromUtf8("Привет, мир!");

// The current directory of a run is the fixture's folder on the disk (/tmp), or with
// `in_memory` on tmpfs (/dev/shm), where replacing the speech file does not wait for the disk.
void RunTranslations(benchmark::State& state, bool in_memory) {
  static Fixture memory_fixture("/dev/shm");
  Fixture& f = in_memory ? memory_fixture : Shared();
  if (f.dir.empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::filesystem::current_path(f.dir);
  NoDecoder no_decoder;
  RunServices services;
  services.media = &platform::SilentMedia();
  services.launcher = &no_decoder;
  services.files = &platform::SystemFiles();
  services.module_path = (f.dir / "tolmaro").string();
  services.translate_endpoint = f.base + "/translate_a/t";
  services.speech_endpoint = f.base + "/translate_tts";
  for (auto _ : state) {
    Text result = RunTranslation(kSource, "en", "ru", kSpeechFile, false, services);
    if (result != "Hello, world!") state.SkipWithError("wrong translation");
    benchmark::DoNotOptimize(result.data());
  }
}
void BM_RunTranslation(benchmark::State& state) {
  RunTranslations(state, false);
}
void BM_RunTranslationOnTmpfs(benchmark::State& state) {
  RunTranslations(state, true);
}
BENCHMARK(BM_RunTranslation)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RunTranslationOnTmpfs)->Unit(benchmark::kMicrosecond)->UseRealTime();

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

std::string CurlPost(CURL* curl, const std::string& url, const std::string& body) {
  std::string answer;
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  if (curl_easy_perform(curl) != CURLE_OK) answer.clear();
  return answer;
}

// The same two posts with the same bodies, the answer cut the same way; no file, no conversion.
void BM_CurlTwoPosts(benchmark::State& state) {
  Fixture& f = Shared();
  CURL* curl = curl_easy_init();
  const std::string translate_body = net::BuildFormBody(
      {"ie=UTF-8", "text=" + NormaliseSource(kSource), "tl=en", "sl=ru", "client=x"});
  for (auto _ : state) {
    const std::string answer = CurlPost(curl, f.base + "/translate_a/t", translate_body);
    const std::string cut = CutTranslation(answer);
    if (cut != "Hello, world!") state.SkipWithError("wrong translation");
    const std::string speech =
        CurlPost(curl, f.base + "/translate_tts",
                 net::BuildFormBody({"ie=UTF-8", "q=" + cut, "tl=en", "prev=input"}));
    benchmark::DoNotOptimize(speech.data());
  }
  curl_easy_cleanup(curl);
}
BENCHMARK(BM_CurlTwoPosts)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same two posts by the service client alone, to tell its share of a run from the rest.
void BM_ClientTwoPosts(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    net::ServiceClient client;
    net::AnswerBuffer answer;
    client.PostForm(f.base + "/translate_a/t",
                    {"ie=UTF-8", "text=" + NormaliseSource(kSource), "tl=en", "sl=ru", "client=x"},
                    answer);
    const std::string cut = CutTranslation(answer);
    if (cut != "Hello, world!") state.SkipWithError("wrong translation");
    net::AnswerBuffer speech;
    client.PostForm(f.base + "/translate_tts", {"ie=UTF-8", "q=" + cut, "tl=en", "prev=input"},
                    speech);
    benchmark::DoNotOptimize(speech.data());
  }
}
BENCHMARK(BM_ClientTwoPosts)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Writing the speech file over the one from the iteration before, as each run does.
void BM_WriteSpeechFile(benchmark::State& state) {
  Fixture& f = Shared();
  const std::string bytes(localservice::BundledSpeech());
  const std::string path = (f.dir / "w.mp3").string();
  for (auto _ : state) platform::WriteWholeFile(path, bytes);
}
BENCHMARK(BM_WriteSpeechFile)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
