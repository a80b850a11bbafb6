// tolmaro-transfer-en-ru: the English->Russian transfer stage of the eng-rus pipeline.
//
//   tolmaro-transfer-en-ru [-z] [LEXICON]
//
// Reads the engine's stream (after lt-proc -b) on standard input and writes the Russian
// generator's input on standard output. With -z (null flush) a NUL ends a request: its
// transfer is written, then the NUL, and the output is flushed at once. LEXICON is the list of
// the generator's inherent tags (en_ru_lexicon.txt, made by the build).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/rus-eng/en_ru_transfer.h"

namespace {

bool WriteAll(std::string_view s) {
  return std::fwrite(s.data(), 1, s.size(), stdout) == s.size();
}

}  // namespace

int main(int argc, char** argv) {
  bool null_flush = false;
  const char* lexicon_path = nullptr;
  for (int a = 1; a < argc; ++a) {
    const std::string_view arg = argv[a];
    if (arg == "-z" || arg == "--null-flush") {
      null_flush = true;
    } else if (!arg.empty() && arg[0] != '-' && !lexicon_path) {
      lexicon_path = argv[a];
    } else {
      std::fprintf(stderr, "usage: %s [-z] [LEXICON]\n", argv[0]);
      return 2;
    }
  }
  tolmaro::ruseng::RussianLexicon lexicon;
  if (lexicon_path && !lexicon.Load(lexicon_path)) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], lexicon_path);
    return 1;
  }
  std::string request;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "%s: read: %s\n", argv[0], std::strerror(errno));
      return 1;
    }
    if (n == 0) break;
    for (ssize_t k = 0; k < n; ++k) {
      if (buffer[k] == '\0' && null_flush) {
        if (!WriteAll(tolmaro::ruseng::TransferEnRu(request, lexicon)) ||
            std::fputc('\0', stdout) == EOF || std::fflush(stdout) != 0) {
          return 1;
        }
        request.clear();
      } else {
        request.push_back(buffer[k]);
      }
    }
  }
  if (!request.empty() && !WriteAll(tolmaro::ruseng::TransferEnRu(request, lexicon))) return 1;
  return std::fflush(stdout) == 0 ? 0 : 1;
}
