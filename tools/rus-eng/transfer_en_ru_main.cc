// tolmaro-transfer-en-ru [-z] DATA: the English -> Russian transfer stage of the eng-rus pair
// (see transfer_en_ru.h). DATA is the pair's data folder (share/tolmaro/rus-eng), read once at
// start; a bad line there stops the stage with "FILE:LINE: reason". -z: null-flush mode.
#include <cstdio>
#include <exception>
#include <string>

#include "tools/rus-eng/stage_system.h"
#include "tools/rus-eng/stream.h"
#include "tools/rus-eng/transfer_en_ru.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = tolmaro::ruseng::StageArguments(argc, argv);
  const std::string* data = nullptr;
  for (const std::string& arg : args) {
    if (arg == "-z") continue;
    if (arg[0] == '-' || data) {
      std::fprintf(stderr, "usage: %s [-z] DATA_FOLDER\n", argv[0]);
      return 2;
    }
    data = &arg;
  }
  if (!data) {
    std::fprintf(stderr, "usage: %s [-z] DATA_FOLDER\n", argv[0]);
    return 2;
  }
  tolmaro::ruseng::EnRuData knowledge;
  try {
    knowledge.Load(*data);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return tolmaro::ruseng::RunStage(args, [&](std::string_view request) {
    return tolmaro::ruseng::TransferEnRu(request, knowledge);
  });
}
