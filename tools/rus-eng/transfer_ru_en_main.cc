// tolmaro-transfer-ru-en [-z] DATA_FOLDER: the Russian -> English transfer stage of the rus-eng
// pair (see transfer_ru_en.h). DATA_FOLDER is the pair's data folder (lists.tsv,
// prepositions.tsv, core.tsv); a bad line there stops the stage at start with "FILE:LINE:
// reason". -z: null-flush mode.
#include <cstdio>
#include <cstring>

#include "tools/rus-eng/stream.h"
#include "tools/rus-eng/transfer_ru_en.h"

int main(int argc, char** argv) {
  const char* folder = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-z") == 0) continue;
    if (argv[i][0] == '-' || folder != nullptr) {
      folder = nullptr;
      break;
    }
    folder = argv[i];
  }
  if (folder == nullptr) {
    std::fprintf(stderr, "usage: %s [-z] DATA_FOLDER\n", argv[0]);
    return 2;
  }
  using namespace tolmaro::ruseng;
  RuEnKnowledge knowledge;
  try {
    knowledge = RuEnKnowledge::Load(folder);
  } catch (const DataError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return RunStage(argc, argv,
                  [&](std::string_view stream) { return TransferRuEn(stream, knowledge); });
}
