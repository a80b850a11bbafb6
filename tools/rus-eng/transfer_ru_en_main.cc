// tolmaro-transfer-ru-en [-z]: the Russian -> English transfer stage of the rus-eng pair
// (see transfer_ru_en.h). -z: null-flush mode.
#include "tools/rus-eng/stream.h"
#include "tools/rus-eng/transfer_ru_en.h"

int main(int argc, char** argv) {
  return tolmaro::ruseng::RunStage(argc, argv, tolmaro::ruseng::TransferRuEn);
}
