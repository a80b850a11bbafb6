#include "translate/translate.h"

#include <vector>

#include "platform/module.h"
#include "translate/answer_text.h"
#include "translate/koi_to_win.h"
#include "translate/service_host.h"

namespace tolmaro {

RunServices& DefaultRunServices() {
  static RunServices services = [] {
    RunServices s;
    s.media = &platform::SilentMedia();
    s.launcher = &platform::SystemLauncher();
    s.files = &platform::SystemFiles();
    s.module_path = platform::ModuleFileName();
    s.translate_endpoint = TranslateEndpoint();
    s.speech_endpoint = SpeechEndpoint();
    return s;
  }();
  return services;
}

Text RunTranslation(const Text& source, const Text& target_lang, const Text& source_lang,
                    const Text& speech_file, bool speak) {
  return RunTranslation(source, target_lang, source_lang, speech_file, speak, DefaultRunServices());
}

Text RunTranslation(const Text& source, const Text& target_lang, const Text& source_lang,
                    const Text& speech_file, bool speak, const RunServices& services) {
  platform::MediaService& media = services.media ? *services.media : platform::SilentMedia();
  platform::ProcessLauncher& launcher =
      services.launcher ? *services.launcher : platform::SystemLauncher();
  platform::FileService& files = services.files ? *services.files : platform::SystemFiles();

  // 1. Stop any playback of the speech file; the reply is not looked at.
  media.Stop(speech_file);

  // The service the program started itself, if it is not there yet.
  if (services.service_gate) services.service_gate->AwaitService();

  // 2. The run's own objects; each is released when the run ends, whichever way it ends.
  net::FieldList fields;
  net::ServiceClient client(services.client_options);

  // 3.-5. Post the normalised text to the translation endpoint.
  fields.push_back("ie=UTF-8");
  fields.push_back("text=" + NormaliseSource(source));
  fields.push_back("tl=" + target_lang);
  fields.push_back("sl=" + source_lang);
  fields.push_back("client=x");
  net::AnswerBuffer answer;
  client.PostForm(services.translate_endpoint, fields, answer);

  // 6. The translated text, still in the answer's KOI8 bytes.
  const Text translated = CutTranslation(answer);

  // 7.-8. Post that text, unconverted, to the speech endpoint.
  net::AnswerBuffer speech;
  fields.clear();
  fields.push_back("ie=UTF-8");
  fields.push_back("q=" + translated);
  fields.push_back("tl=" + target_lang);
  fields.push_back("prev=input");
  client.PostForm(services.speech_endpoint, fields, speech);

  // 9. Store the speech; EFCreateError or EWriteError end the run here. The file is written
  // straight from the answer buffer, through a view of it: a large answer is held once.
  files.WriteWholeFile(speech_file, speech.view());

  // 10. Start the decoder in the executable's folder; nothing waits for it.
  launcher.StartHidden(platform::kDecoderProgram, {"--decode", speech_file},
                       platform::FolderOf(services.module_path));

  // 11.-12. Convert the result, and play the speech when asked.
  Text result = KoiToWin(translated);
  if (speak) media.Play(speech_file);
  return result;
}

}  // namespace tolmaro
