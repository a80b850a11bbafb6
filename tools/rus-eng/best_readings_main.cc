// tolmaro-best-readings [-z]: keeps the lowest-weight readings of every unit of an lt-proc -W
// analysis (the Russian generator turned round answers only for words the analysers do not
// know) and drops the weight tags. -z: null-flush mode.
#include "tools/rus-eng/stream.h"

int main(int argc, char** argv) {
  return tolmaro::ruseng::RunStage(argc, argv, tolmaro::ruseng::BestReadings);
}
