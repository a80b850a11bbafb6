#pragma once
// Where the translation service lives. ServiceHost() is defined by the one host library that
// an executable links: tolmaro_service_host (the build's TOLMARO_SERVICE_HOST) or
// tolmaro_service_host_offline (the local translation service on
// 127.0.0.1:TOLMARO_LOCAL_SERVICE_PORT).
#include <memory>

#include "platform/text.h"

namespace tolmaro {

class ServiceGate;

// The host, optionally with ":port", of the translation service.
Text ServiceHost();

// Called once as the program starts, before its window shows, and never waits. The offline
// build, where the system lets the program start its service (Windows), starts the local
// translation service beside the program when nothing answers on its port and gives the gate
// the runs pass before posting (translate/local_service_start.h); null everywhere else (the
// public build, and Linux, where the service is the user's).
std::unique_ptr<ServiceGate> StartServiceHost();

// "http://" + ServiceHost() + "/translate_a/t"
Text TranslateEndpoint();

// "http://" + ServiceHost() + "/translate_tts"
Text SpeechEndpoint();

}  // namespace tolmaro
