// Media soak: many runs' worth of speech through the program's player, each as a translation run
// does it: Stop, the speech file written anew, Play. Every play is heard on the sound server
// (the null sink's monitor of PULSE_SERVER, a private daemon: scripts/soak-media.sh starts one)
// and then let run PLAY_MS. Prints the resident memory, the open descriptors and the threads of
// this process every EVERY plays, then how many plays were heard:
//   media_soak MP3 [PLAYS] [EVERY] [PLAY_MS]
// Runs in the current directory, where it writes 1.mp3. Exit code 2 when a play was not heard
// within ten seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/pulse/media_pulse.h"
#include "tests/support/private_pulse.h"

namespace {

long StatusField(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(name) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  }
  return -1;
}

long OpenDescriptors() {
  long count = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error)) {
    ++count;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s MP3 [PLAYS] [EVERY] [PLAY_MS]\n", argv[0]);
    return 64;
  }
  const int plays = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int every = argc > 3 ? std::atoi(argv[3]) : 100;
  const int play_ms = argc > 4 ? std::atoi(argv[4]) : 150;
  std::ifstream in(argv[1], std::ios::binary);
  const std::string speech{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (speech.empty()) {
    std::fprintf(stderr, "no speech in %s\n", argv[1]);
    return 64;
  }
  tolmaro::test::MonitorRecorder recorder(std::string(tolmaro::test::PrivatePulse::kSink) +
                                          ".monitor");
  if (!recorder.Recording()) {
    std::fprintf(stderr, "cannot record the null sink: %s\n", recorder.Error().c_str());
    return 64;
  }

  tolmaro::platform::PulseMedia media;
  int heard = 0;
  std::printf("plays rss_kb fds threads\n0 %ld %ld %ld\n", StatusField("VmRSS"), OpenDescriptors(),
              StatusField("Threads"));
  std::fflush(stdout);
  for (int i = 1; i <= plays; ++i) {
    media.Stop("1.mp3");
    tolmaro::platform::WriteWholeFile("1.mp3", speech);
    recorder.Arm();
    media.Play("1.mp3");
    if (!recorder.WaitForSound(std::chrono::seconds(10))) {
      std::fprintf(stderr, "play %d was not heard\n", i);
      return 2;
    }
    ++heard;
    std::this_thread::sleep_for(std::chrono::milliseconds(play_ms));
    if (i % every == 0) {
      std::printf("%d %ld %ld %ld\n", i, StatusField("VmRSS"), OpenDescriptors(),
                  StatusField("Threads"));
      std::fflush(stdout);
    }
  }
  media.Stop("1.mp3");
  std::printf("plays heard: %d of %d\n", heard, plays);
  return 0;
}
