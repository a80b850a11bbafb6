#pragma once
// Where the translation service lives. ServiceHost() is defined by the one host library that
// an executable links: tolmaro_service_host (the build's TOLMARO_SERVICE_HOST) or
// tolmaro_service_host_offline (the local translation service on
// 127.0.0.1:TOLMARO_LOCAL_SERVICE_PORT).
#include "platform/text.h"

namespace tolmaro {

// The host, optionally with ":port", of the translation service.
Text ServiceHost();

// "http://" + ServiceHost() + "/translate_a/t"
Text TranslateEndpoint();

// "http://" + ServiceHost() + "/translate_tts"
Text SpeechEndpoint();

}  // namespace tolmaro
