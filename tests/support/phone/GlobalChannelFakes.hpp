#pragma once
// The global-channel library's native login-platform picker, scripted for the channel's
// login adapter. Installs the library class ("com.kvozel.channel.global.GlobalSDK") as
// ChannelFakes::InstallGlobalSDK does, then replaces its picker, toast, custom-parameter
// and code-result methods with recording ones.
//
// The picker: selectLoginPlatform(activity, optionJson, listener) opens it (recording the
// option) and answers nothing by itself; the test plays each player action with Act, which
// answers the listener of the latest showing on the fake Java thread, as long as the picker
// is open. dismissLoginPlatforms(activity) closes it. A showing may be answered several
// times (one answer per action).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apps/DemoPhone/ChannelFakes.hpp"

namespace TestPhone::GlobalChannelFakes {

struct Script {
    bool present = true;  // getInstance answers an object (else null)
    DemoPhone::ChannelFakes::Reply init =
        DemoPhone::ChannelFakes::Reply::Success;      // init answers 2000 (or 2001)
    std::map<std::string, std::string> customParams;  // getCustomParams; a missing key is null
};
void Install(const Script& script = {});

// Changes one custom parameter of the installed library (an absent value removes it).
void SetCustomParam(const std::string& key, const std::optional<std::string>& value);

// The option JSON of every showing, in order.
std::vector<std::string> Showings();
bool PickerOpen();
int Dismissals();

// Plays a player action on the open picker: the latest showing's listener gets
// onSdkFinish(code, msg, data) on the fake Java thread. False when the picker is closed.
bool Act(int32_t code, const std::string& msg, const std::string& data);
// A choice (code 2000) of the platform, with further members of the answer's JSON object
// given as raw JSON member text (for example "\"action\":\"GetEmailCode\"").
bool Choose(const std::string& platform, const std::string& moreMembers = {});
// The player closes the picker (code 2003); the picker stays open for the library to
// dismiss, as the real one does after its answer.
bool Cancel();

struct Notice {
    std::string key, message;
};
std::vector<Notice> Toasts();

struct CodeResult {
    bool isSuccess = false;
    int32_t errorCode = 0;
    std::string message;
};
std::vector<CodeResult> CodeResults();

}  // namespace TestPhone::GlobalChannelFakes
