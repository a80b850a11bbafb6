// Time of one translation post answered by the local translation service with the Apertium
// engine: the first post of a direction (which starts its pipeline), then warm posts of one
// sentence, median and 95th percentile; next to the same posts answered by the phrase table
// (the service's HTTP side alone), measured in the same run.
//
//   build/bench/bench/local_service_bench [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "net/service_client.h"
#include "platform/cp1251.h"
#include "tools/local-service/apertium.h"
#include "tools/local-service/phrase_table.h"
#include "translate/answer_text.h"

namespace {

using namespace tolmaro;
using Clock = std::chrono::steady_clock;

// Times one whole post, including a new client per call, the request, the answer and cutting the
// translation out of it, so connection setup is part of every figure. The cut translation is
// handed back through `cut`.
double PostMs(const std::string& url, const net::FieldList& form, std::string& cut) {
  const auto start = Clock::now();
  net::ServiceClient client;
  net::AnswerBuffer answer;
  client.PostForm(url, form, answer);
  cut = CutTranslation(answer);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One case's times in milliseconds, with the translation the last post received.
struct Figures {
  double first = 0, median = 0, p95 = 0;
  std::string shown;
};

Figures Measure(const std::shared_ptr<localservice::Translator>& translator, const char* text,
                const char* sl, const char* tl, int rounds) {
  localservice::Options options;
  options.translator = translator;
  options.speech = localservice::SpeechSource::kBundled;
  // Each case gets a server of its own, built before the URL so that Port() can name the port it
  // listens on; its first post is timed separately below.
  localservice::Server server(options);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/translate_a/t";
  const net::FieldList form = {"ie=UTF-8", "text=" + cp1251::FromUtf8(text),
                               std::string("tl=") + tl, std::string("sl=") + sl, "client=x"};
  Figures f;
  std::string cut;
  f.first = PostMs(url, form, cut);
  for (int i = 0; i < 5; ++i) PostMs(url, form, cut);  // warm-up
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) times.push_back(PostMs(url, form, cut));
  std::sort(times.begin(), times.end());
  // The median is the upper middle element, so 200 times give times[100]. The 95th percentile
  // index is size*95/100, capped at the last element, so 200 times give times[190]. Both need at
  // least one time, which main's minimum of 20 rounds provides.
  f.median = times[times.size() / 2];
  f.p95 = times[std::min(times.size() - 1, times.size() * 95 / 100)];
  f.shown = cut;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  // A given count is raised to at least 20, so 0, a negative number or an unparsable argument
  // still leaves Measure with times to sort; without an argument the count is 200.
  const int rounds = argc > 1 ? std::max(20, std::atoi(argv[1])) : 200;
  const struct {
    const char* what;
    std::shared_ptr<localservice::Translator> translator;
    const char* text;
    const char* sl;
    const char* tl;
  } cases[] = {
      {"engine be>ru", std::make_shared<localservice::ApertiumTranslator>(),
       "Добры дзень, як справы? Я жыву ў Мінску.", "be", "ru"},
      {"engine es>en", std::make_shared<localservice::ApertiumTranslator>(),
       "La casa es roja y el perro es grande.", "es", "en"},
      {"phrase table ru>en", std::make_shared<localservice::PhraseTable>(), "Привет, мир!", "ru",
       "en"},
  };
  std::printf("%-20s %10s %10s %10s  %s\n", "answered by", "first ms", "median ms", "p95 ms",
              "answer");
  for (const auto& c : cases) {
    const Figures f = Measure(c.translator, c.text, c.sl, c.tl, rounds);
    // The cut answer is converted with Koi8ToUtf8 before it is printed.
    std::printf("%-20s %10.2f %10.3f %10.3f  %s\n", c.what, f.first, f.median, f.p95,
                localservice::Koi8ToUtf8(f.shown).c_str());
  }
  std::printf("(%d warm posts each, one sentence per post, a new connection per post)\n", rounds);
  return 0;
}
