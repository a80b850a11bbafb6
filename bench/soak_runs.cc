// Soak: many translation runs in one process against the local translation service, with the
// process's open file descriptors and resident memory sampled as it goes. Built with the
// sanitizers by scripts/soak.sh, which also starts the service; a leak shows at exit (LSan).
//
//   soak_runs HOST:PORT RUNS SAMPLE_EVERY SL:TL [SL:TL...]
//
// The first language direction whose probe run gives a translation is used for every run (the
// service may not serve them all). Prints "sample RUNS FDS RSS_KIB" lines and a summary; exits
// with 1 when a run failed or gave no translation, 2 on bad arguments.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/media.h"
#include "platform/module.h"
#include "translate/translate.h"

namespace {

int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    --count;  // the directory's own descriptor
  }
  return count;
}

long ResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// A source text that changes from run to run, so that no two posts are the same.
tolmaro::Text SourceFor(int run) {
  static const char* const kTexts[] = {"hello world", "thank you", "good morning. how are you?",
                                       "the cat is on the table...", "one\r\ntwo"};
  return std::string(kTexts[run % 5]) + (run % 3 == 0 ? "" : " " + std::to_string(run));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fputs("usage: soak_runs HOST:PORT RUNS SAMPLE_EVERY SL:TL [SL:TL...]\n", stderr);
    return 2;
  }
  const std::string host = argv[1];
  const int runs = std::atoi(argv[2]);
  const int every = std::atoi(argv[3]);
  if (runs <= 0 || every <= 0) {
    std::fputs("soak_runs: RUNS and SAMPLE_EVERY must be positive\n", stderr);
    return 2;
  }

  tolmaro::RunServices services;
  services.media = &tolmaro::platform::SilentMedia();
  services.launcher = &tolmaro::platform::SystemLauncher();  // the decoder starts for real
  services.files = &tolmaro::platform::SystemFiles();
  services.module_path = tolmaro::platform::ModuleFileName();
  services.translate_endpoint = "http://" + host + "/translate_a/t";
  services.speech_endpoint = "http://" + host + "/translate_tts";

  // The direction: the first that the service translates.
  std::pair<std::string, std::string> direction;
  for (int i = 4; i < argc && direction.first.empty(); ++i) {
    const std::string arg = argv[i];
    const auto colon = arg.find(':');
    if (colon == std::string::npos) continue;
    try {
      const auto probe = tolmaro::RunTranslation("hello world", arg.substr(colon + 1),
                                                 arg.substr(0, colon), "1.mp3", false, services);
      if (!probe.empty()) direction = {arg.substr(0, colon), arg.substr(colon + 1)};
    } catch (const std::exception& e) {
      std::fprintf(stderr, "probe %s: %s\n", arg.c_str(), e.what());
    }
  }
  if (direction.first.empty()) {
    std::fputs("soak_runs: the service translated none of the directions\n", stderr);
    return 1;
  }
  std::printf("direction %s:%s\n", direction.first.c_str(), direction.second.c_str());

  int failures = 0;
  int empty = 0;
  std::printf("sample %d %d %ld\n", 0, OpenDescriptors(), ResidentKib());
  std::fflush(stdout);
  for (int run = 1; run <= runs; ++run) {
    try {
      const auto result = tolmaro::RunTranslation(SourceFor(run), direction.second, direction.first,
                                                  "1.mp3", false, services);
      if (result.empty()) ++empty;
    } catch (const std::exception& e) {
      if (++failures <= 5) std::fprintf(stderr, "run %d failed: %s\n", run, e.what());
    }
    if (run % every == 0) {
      std::printf("sample %d %d %ld\n", run, OpenDescriptors(), ResidentKib());
      std::fflush(stdout);
    }
  }
  std::printf("runs %d failed %d empty %d\n", runs, failures, empty);
  return failures == 0 && empty == 0 ? 0 : 1;
}
