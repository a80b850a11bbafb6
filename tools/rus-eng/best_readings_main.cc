// tolmaro-best-readings [-z] [-s]: keeps the lowest-weight readings of every unit of an lt-proc -W
// analysis (the Russian generator turned round answers only for words the analysers do not
// know) and drops the weight tags. -z: null-flush mode; -s: every reading gets the word as
// written as its last tag (<sf:WORD>) for the transfer.
#include <cstring>

#include "tools/rus-eng/stream.h"

int main(int argc, char** argv) {
  bool surface_tags = false;
  for (int i = 1; i < argc; ++i) surface_tags = surface_tags || std::strcmp(argv[i], "-s") == 0;
  return tolmaro::ruseng::RunStage(argc, argv, [surface_tags](std::string_view stream) {
    return tolmaro::ruseng::BestReadings(stream, surface_tags);
  });
}
