#pragma once
// Scripted fakes of the maker's Android libraries that the SDK's bridges call: the
// channel SDK ("com.kvozel.ZelSdk"), the domestic SDK ("com.kvo.InternalSDK", SPUtil),
// the global-channel library, the customer-service library with its diagnosis manager,
// the ad-consent dialog and the audio recorder. Install after JavaFakes::InstallPlayer().
//
// Each library answers as its script says: success, failure, a thrown Java exception or
// no answer at all. Listener answers always arrive on the fake Java thread (JavaThreads).
// Listeners a bridge handed over stay reachable (LastProxy) so a test can play the
// library's later calls (a log-out request, a dialog's choice, an invoker call).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Java/JavaBridge.hpp"

namespace DemoPhone::ChannelFakes {

enum class Reply { Success, Failure, Throw, Never };

inline constexpr const char* ZelSdkClass = "com.kvozel.ZelSdk";
inline constexpr const char* RoleInfoClass = "com.kvozel.bean.RoleInfo";
inline constexpr const char* InternalSdkClass = "com.kvo.InternalSDK";
inline constexpr const char* SpUtilClass = "com.kvo.util.SPUtil";
inline constexpr const char* GlobalSdkClass = "com.kvozel.channel.global.GlobalSDK";
inline constexpr const char* AicsClass = "com.kvo.aics.AiCustomServiceSDK";
inline constexpr const char* HashMapClass = "java.util.HashMap";
inline constexpr const char* DiagnoseManagerClass = "com.kvo.aics.diagnose.AICSDiagnoseManager";
inline constexpr const char* DiagnoseResultClass = "com.kvo.aics.diagnose.Result";
inline constexpr const char* DiagnoseUpdateClass = "com.kvo.aics.diagnose.DiagnoseUpdate";
inline constexpr const char* AdPermissionsClass = "com.kvo.ad.permissions.ZelADPermissionsManager";
inline constexpr const char* AudioRecordClass = "com.kvo.utils.AudioRecordManager";

// The last proxy handed to `method` of `className` (the first proxy argument, or the one
// of that Java interface), or nothing.
std::shared_ptr<Engine::JavaProxy> LastProxy(const std::string& className, const std::string& method,
                                             const std::string& javaInterface = {});
// Plays a library call on a proxy from the Java thread and waits for it (at most 10 s).
// Answers the proxy's result; rethrows what the proxy threw.
Engine::JavaValue CallOnJavaThread(const std::shared_ptr<Engine::JavaProxy>& proxy, const std::string& method,
                                   std::vector<Engine::JavaValue> args);

// ---- channel SDK ----
struct ZelSdkScript {
    bool present = true;                        // getInstance answers an object (else null)
    std::optional<std::string> ccn = "global";  // getCcn(); nothing = null
    std::string loginExtraInfo, payExtraInfo;
    std::map<std::string, std::string> customParams;
    bool hasExitDialog = false;
    Reply init = Reply::Success;
    Reply exit = Reply::Success;
    std::string failMessage = "channel refused";
};
void InstallZelSdk(const ZelSdkScript& script = {});
// Fields set on the last RoleInfo submitted (setter name -> value) and the role type.
struct RoleSubmit {
    std::map<std::string, Engine::JavaValue> fields;
    Engine::JavaValue type;
};
std::optional<RoleSubmit> LastRoleInfo();
std::optional<std::string> UserInfoUid();

// ---- domestic SDK ----
struct InternalScript {
    bool present = true;  // getInstance answers an object (else null)
    Reply dialogs = Reply::Success;
    int32_t dialogCode = 1;
    std::string dialogMessage = "closed", dialogData = "{}";
    bool durationShown = true;
    std::optional<std::string> lastAccountInfo = "Phone";  // SPUtil.getLastAccountInfo
    bool spUtilThrows = false;
};
void InstallInternalSDK(const InternalScript& script = {});
// Every notifyRealNameResult(activity, success, msg) call.
std::vector<std::pair<bool, std::string>> RealNameResults();

// ---- global channel ----
struct GlobalScript {
    bool present = true;
    std::map<std::string, std::string> customParams;
    bool customParamsThrow = false;
    std::string payProvider = "gplay";
    std::optional<std::string> xmlConfig = "{}";
    bool xmlConfigThrows = false;
    Reply init = Reply::Success;  // listener onSdkFinish(2000 | 2001, message, "")
    Reply picker = Reply::Success;
    std::string pickedPlatform = "GooglePlusV3";
    Reply consume = Reply::Success;  // listener onSdkFinish(consumeCode, ...)
    int32_t consumeCode = 2000;
    Reply billing = Reply::Success;  // purchase listener onSdkFinish(2000, "", purchase JSON)
    std::string purchaseJson = R"({"productId":"gem.1","orderId":"GPA.1"})";
    Reply details = Reply::Success;
    std::string detailsJson = R"([{"product_id":"gem.1","formatted_price":"$0.99"}])";
};
void InstallGlobalSDK(const GlobalScript& script = {});

// ---- customer service and diagnosis ----
struct AicsScript {
    bool present = true;
    bool showing = false;
    bool initResult = true;
};
void InstallAics(const AicsScript& script = {});
// The entries put into the last java.util.HashMap the bridge made.
std::vector<std::pair<std::string, Engine::JavaValue>> LastHashMap();

struct DiagnoseScript {
    bool present = true;
    bool addResult = true;
    std::optional<std::string> config;  // getConfig().toString(); nothing = null answer
};
void InstallDiagnose(const DiagnoseScript& script = {});
// Runs the diagnose added at `index` as the tool would (on the Java thread): the texts of
// the Result objects it reported, in order. Nothing when no such diagnose was added.
std::optional<std::vector<std::string>> RunDiagnose(size_t index);

// ---- ad consent ----
struct ConsentScript {
    Reply dialog = Reply::Success;  // Success answers `granted`; Never leaves the dialog open
    std::string granted = "ad_storage,analytics_storage";
};
void InstallAdPermissions(const ConsentScript& script = {});

// ---- audio recorder ----
void InstallAudioRecord(bool recording = false);

void InstallAll();

}  // namespace DemoPhone::ChannelFakes
