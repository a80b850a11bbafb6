// tolmaro-best-readings [-z] [-s]: keeps the lowest-weight readings of every unit of an lt-proc -W
// analysis (the Russian generator turned round answers only for words the analysers do not
// know) and drops the weight tags. -z: null-flush mode; -s: every reading gets the word as
// written as its last tag (<sf:WORD>) for the transfer.
#include "tools/rus-eng/stage_system.h"
#include "tools/rus-eng/stream.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = tolmaro::ruseng::StageArguments(argc, argv);
  bool surface_tags = false;
  for (const std::string& arg : args) surface_tags = surface_tags || arg == "-s";
  return tolmaro::ruseng::RunStage(args, [surface_tags](std::string_view stream) {
    return tolmaro::ruseng::BestReadings(stream, surface_tags);
  });
}
