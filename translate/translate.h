#pragma once
// One complete translation: normalise, post, cut, fetch the speech, start the decoder, convert.
#include "net/service_client.h"
#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/media.h"
#include "platform/text.h"

namespace tolmaro {

// The speech file, relative to the current directory of the process.
inline constexpr const char* kSpeechFile = "1.mp3";
inline constexpr const char* SpeechFile = kSpeechFile;  // the same, under its usual name

// What a run waits for before it posts: the local translation service that the offline program
// started itself (translate/local_service_start.h). AwaitService returns once the run may post,
// and throws the failure the user sees (a ServiceError) when the service never came.
class ServiceGate {
 public:
  virtual ~ServiceGate() = default;
  virtual void AwaitService() = 0;
};

// Everything a run reaches outside itself. A null service pointer means the default one.
struct RunServices {
  platform::MediaService* media = nullptr;
  platform::ProcessLauncher* launcher = nullptr;
  platform::FileService* files = nullptr;
  Text module_path;         // the running executable; the decoder starts in its folder
  Text translate_endpoint;  // "http://host/translate_a/t"
  Text speech_endpoint;     // "http://host/translate_tts"
  net::ClientOptions client_options;
  ServiceGate* service_gate = nullptr;  // passed before the first post; null: post at once
};

// The process-wide services that the five-argument RunTranslation uses. Made at first use with
// a silent media service, the system's launcher and files, the executable's path and the
// build's endpoints. The program installs its media service here at start; tests point the
// endpoints at loopback. Use from the user-interface thread only.
RunServices& DefaultRunServices();

// Translates `source` from `source_lang` into `target_lang` and returns the translation in the
// Windows-1251 code page. Fetches the spoken translation into `speech_file`, starts the decoder
// on it and, when `speak` is set, plays it. Throws on every failure (ServiceError,
// EFCreateError, EWriteError); what was done before stays done.
Text RunTranslation(const Text& source, const Text& target_lang, const Text& source_lang,
                    const Text& speech_file, bool speak);

// The same run with the given services.
Text RunTranslation(const Text& source, const Text& target_lang, const Text& source_lang,
                    const Text& speech_file, bool speak, const RunServices& services);

}  // namespace tolmaro
