/*
 * Builds both service URLs on whichever ServiceHost() the executable links.
 */
#include "translate/service_host.h"

namespace tolmaro {

Text TranslateEndpoint() {
  return "http://" + ServiceHost() + "/translate_a/t";
}

Text SpeechEndpoint() {
  return "http://" + ServiceHost() + "/translate_tts";
}

}  // namespace tolmaro
