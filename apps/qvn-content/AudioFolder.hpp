#pragma once
// The audio folder of the content: from a JSON description, the three sound tables in the
// object-graph format, one bank file per bank in the sound engine's format, and the
// dependency table either given or computed from the audio engine's bank-info XML.
//
//   {
//     "platform": "Android",                        (default "Android")
//     "events": {"Play_Hit": {"bank": "SFX", "maxAttenuation": -1}},
//     "banks": {"SFX": {"Play_Hit": 1.5}, "English(US)/VO": {"Play_Hello": 2}},
//     "multilingual": {"English(US)/VO": "VO"},
//     "dependencies": {"UI": ["Common"]}            or  "bankInfo": "SoundbanksInfo.xml"
//     "root": "Assets/Audio",                       the audio root's asset path (the default)
//     "global": {<object>}                          the global audio object's template; default
//   }                                               {"name": "WwiseGlobal", "components":
//                                                   [{"type": "AkGameObj"}]}; false for none
//
// Out: <out>/<platform>/soundBankEvents.bytes, multilingualSoundBankDics.bytes,
// dependenceBank.bytes and <bank>.bytes (localized banks in their language folder), and
// <out>/WwiseGlobal.prefab.json: the template as an asset record ("<root>/WwiseGlobal.prefab",
// type "prefab") to list in a bundle of content.json.

#include <filesystem>
#include <functional>
#include <string>

namespace QvnContent {

struct AudioFolderResult {
    int banks = 0;
    int files = 0;
};

// Throws std::runtime_error with the reason (the input named).
AudioFolderResult BuildAudioFolder(
    const std::filesystem::path& description, const std::filesystem::path& outFolder,
    const std::function<void(const std::filesystem::path&, uintmax_t)>& onWritten = {});

}  // namespace QvnContent
