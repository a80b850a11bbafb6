// Media soak: many runs' worth of speech through the media service the program uses (the media
// module, loaded by path at the first "play"), each as a translation run does it: "stop", the
// speech file written anew, "play". Every play is let run until the player has moved into the
// file: PLAY_MS into it, or to its end when it is shorter or played faster. Prints the resident
// memory and the open descriptors of this process every EVERY plays, then how many plays were seen PLAY_MS into the file:
//   media_soak MODULE MP3 [PLAYS] [EVERY] [PLAY_MS]
// Runs in the current directory, where it writes 1.mp3. Exit code 2 when a play did not move
// within ten seconds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/files.h"
#include "platform/lazy_media.h"

namespace {

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Lets Qt work until `done` holds or `limit_ms` has passed; whether it held.
bool ProcessUntil(const std::function<bool()>& done, int limit_ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limit_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Open descriptors of this process.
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
  QCoreApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s MODULE MP3 [PLAYS] [EVERY] [PLAY_MS]\n", argv[0]);
    return 64;
  }
  const int plays = argc > 3 ? std::atoi(argv[3]) : 1000;
  const int every = argc > 4 ? std::atoi(argv[4]) : 100;
  const int play_ms = argc > 5 ? std::atoi(argv[5]) : 150;
  std::ifstream in(argv[2], std::ios::binary);
  const std::string speech{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (speech.empty()) {
    std::fprintf(stderr, "no speech in %s\n", argv[2]);
    return 64;
  }

  tolmaro::platform::LazyMediaService media(argv[1]);
  int seen_playing = 0;
  std::printf("plays rss_kb fds\n0 %ld %ld\n", ResidentKb(), OpenDescriptors());
  std::fflush(stdout);
  for (int i = 1; i <= plays; ++i) {
    media.SendCommand("stop 1.mp3");
    tolmaro::platform::WriteWholeFile("1.mp3", speech);
    media.SendCommand("play 1.mp3");
    if (!media.Loaded()) {
      std::fprintf(stderr, "the media module %s was not loaded\n", argv[1]);
      return 2;
    }
    if (!media.IsPlaying("1.mp3")) {
      std::fprintf(stderr, "play %d did not start\n", i);
      return 2;
    }
    // Until the play has got far enough, or has ended by itself (it played to its end).
    if (!ProcessUntil(
            [&] { return media.PlayedMs("1.mp3") >= play_ms || !media.IsPlaying("1.mp3"); },
            10000)) {
      std::fprintf(stderr, "play %d did not get %d ms into the file (at %lld ms)\n", i, play_ms,
                   media.PlayedMs("1.mp3"));
      return 2;
    }
    if (media.PlayedMs("1.mp3") >= play_ms) ++seen_playing;
    if (i % every == 0) {
      std::printf("%d %ld %ld\n", i, ResidentKb(), OpenDescriptors());
      std::fflush(stdout);
    }
  }
  media.SendCommand("stop 1.mp3");
  std::printf("plays seen %d ms into the file: %d of %d\n", play_ms, seen_playing, plays);
  return 0;
}
