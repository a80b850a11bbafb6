// tolmaro-transfer-ru-en [-z] DATA_FOLDER: the Russian -> English transfer stage of the rus-eng
// pair (see transfer_ru_en.h). DATA_FOLDER is the pair's data folder (lists.tsv,
// prepositions.tsv, core.tsv); a bad line there stops the stage at start with "FILE:LINE:
// reason". -z: null-flush mode.
#include <cstdio>

#include "tools/rus-eng/stage_system.h"
#include "tools/rus-eng/stream.h"
#include "tools/rus-eng/transfer_ru_en.h"

int main(int argc, char** argv) {
  using namespace tolmaro::ruseng;
  const std::vector<std::string> args = StageArguments(argc, argv);
  const std::string* folder = nullptr;
  bool usage = false;
  for (const std::string& arg : args) {
    if (arg == "-z") continue;
    usage = usage || arg[0] == '-' || folder != nullptr;
    folder = &arg;
  }
  if (usage || folder == nullptr) {
    std::fprintf(stderr, "usage: %s [-z] DATA_FOLDER\n", argv[0]);
    return 2;
  }
  RuEnKnowledge knowledge;
  try {
    knowledge = RuEnKnowledge::Load(*folder);
  } catch (const DataError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return RunStage(args, [&](std::string_view stream) { return TransferRuEn(stream, knowledge); });
}
