// tolmaro-player FILE: plays one sound file through Qt Multimedia and ends when it has played
// to its end (exit code 0) or cannot be played (exit code 1). The media service starts one for
// every "play" and ends it at "stop", so that whatever playback keeps in memory goes with it.
// Reports on its standard output, one line each: "at MS" as playback moves, "end MS" (the
// length of the file) when it has played to the end. Ends also when its standard input closes:
// the program that started it has gone, and its playback with it.
#include <unistd.h>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaPlayer>
#include <QSocketNotifier>
#include <QUrl>

#include <cstdio>

// Under LeakSanitizer: what the sound system's client library keeps when it finds no sound
// server (Qt Multimedia asks it once per process). Nothing of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libpulse.so\n";
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 64;
  }
  QAudioOutput output;
  QMediaPlayer player;
  player.setAudioOutput(&output);
  QObject::connect(&player, &QMediaPlayer::positionChanged, [](qint64 ms) {
    if (ms <= 0) return;
    std::printf("at %lld\n", static_cast<long long>(ms));
    std::fflush(stdout);
  });
  QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, [&](QMediaPlayer::MediaStatus s) {
    if (s == QMediaPlayer::EndOfMedia) {
      std::printf("end %lld\n", static_cast<long long>(player.duration()));
      std::fflush(stdout);
      QCoreApplication::exit(0);
    } else if (s == QMediaPlayer::InvalidMedia) {
      QCoreApplication::exit(1);
    }
  });
  QObject::connect(&player, &QMediaPlayer::errorOccurred, [] { QCoreApplication::exit(1); });
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char bytes[64];
    if (::read(STDIN_FILENO, bytes, sizeof bytes) <= 0) QCoreApplication::exit(0);
  });
  player.setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
  player.play();
  const int code = app.exec();
  player.stop();
  return code;
}
