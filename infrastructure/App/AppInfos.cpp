/*
 * Works out the client's identity and surroundings from the application id, stored preferences,
 * the channel SDK and the Android package manager. Slow or stable answers are kept in one State
 * object, while the flags, preferences and hotfix version are read afresh. The debug flag and the
 * stored entrance type select the environment, and environment plus game id select the client key.
 * The key table comes from a JSON file or from a caller, and both routes pass CheckTable before
 * the table in force is replaced.
 */
#include "infrastructure/App/AppInfos.hpp"

#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "common/Runtime/Utils/AndroidUtility.hpp"
#include "core/Runtime/Config/GameConfig.hpp"
#include "engine/Application.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "engine/Prefs.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/Text/Format.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Bundle/BundleSource.hpp"
#include "sdk/login/SDKAuth.hpp"

namespace Qvn {

namespace {

// Compared with the number from Engine::SystemInfo::Platform, so they must follow its numbering.
constexpr int kAndroid = 11;
constexpr int kIPhone = 8;
constexpr int kWindows = 2;
constexpr int kMacEditor = 0;
constexpr int kWindowsEditor = 7;
constexpr const char* kHotfixSource = "hotfix";
constexpr const char* kHotfixVersionFile = "hotfixVersion.txt";
constexpr const char* kHpeFeature = "com.google.android.play.feature.HPE_EXPERIENCE";
constexpr const char* kArcFeature = "org.chromium.arc";

// An empty optional means "not known yet", which differs from a known empty text or a known false.
struct State {
    std::optional<ClientVersionNumber> clientVersion;
    std::optional<std::string> channelIdentifier;
    std::optional<std::string> productGroup;
    std::optional<AppInfos::ClientKeyTable> clientKeys;  // none until loaded
    std::optional<bool> isGooglePC, isGooglePCSimulator;
};

// A function-local static is built on first use, so it is ready even for a call made while other
// statics are being initialised.
State& S() {
    static State state;
    return state;
}

int PlatformNumber() { return Engine::SystemInfo::Platform(); }
// Counts the Windows editor as Windows, so channel and product group come from SDKAuth there too.
bool OnWindows() { return PlatformNumber() == kWindows || PlatformNumber() == kWindowsEditor; }
Engine::JavaObject PackageManager() {
    return Android::AndroidUtility::GetCurrentActivity().Call<Engine::JavaObject>("getPackageManager");
}

bool InEditor() { return PlatformNumber() == kMacEditor || PlatformNumber() == kWindowsEditor; }

// Case matters: the key file says "Beta", while AppInfos::Env returns "beta", which would be
// refused here.
std::optional<EnvironmentType> EnvironmentFromName(const std::string& name) {
    if (name == "Beta") return EnvironmentType::Beta;
    if (name == "Dev") return EnvironmentType::Dev;
    if (name == "Gold") return EnvironmentType::Gold;
    return std::nullopt;
}

// Returns the first problem found, or nullopt when the table is acceptable. An empty table is
// acceptable.
std::optional<std::string> CheckTable(const AppInfos::ClientKeyTable& table) {
    for (const auto& [gameId, keys] : table) {
        for (const auto& [env, key] : keys) {
            // ParseTable yields just the three known values, but a table passed to SetClientKeys
            // may hold any integer cast to the enum.
            if (env != EnvironmentType::Beta && env != EnvironmentType::Dev && env != EnvironmentType::Gold)
                return "client key of " + gameId + ": unknown environment";
            bool ok = key.size() == 10;
            // Explicit ranges keep the test to ASCII whatever the locale, unlike std::isalnum.
            for (char c : key)
                ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
            // The key itself stays out of the reason: it reaches the log.
            if (!ok) return "client key of " + gameId + ": not 10 letters or digits";
        }
    }
    return std::nullopt;
}

std::optional<std::string> ParseTable(const std::string& text, AppInfos::ClientKeyTable& out) {
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const std::exception&) {
        // The parser's own message is dropped because it can quote the text it was reading, which
        // may include a key.
        return "not valid JSON";
    }
    if (!json.is_object()) return "an object of game ids expected";
    AppInfos::ClientKeyTable table;
    for (auto game = json.begin(); game != json.end(); ++game) {
        if (!game.value().is_object()) return game.key() + ": an object of environments expected";
        // A game with an empty object adds nothing to the table, so ClientKey later reports that
        // game id as missing.
        for (auto env = game.value().begin(); env != game.value().end(); ++env) {
            auto type = EnvironmentFromName(env.key());
            if (!type) return game.key() + ": unknown environment " + env.key();
            if (!env.value().is_string()) return game.key() + "." + env.key() + ": a text expected";
            table[game.key()][*type] = env.value().get<std::string>();
        }
    }
    if (auto bad = CheckTable(table)) return bad;
    // Written only after every check has passed, so a failed parse leaves the caller's table as it
    // was.
    out = std::move(table);
    return std::nullopt;
}

const AppInfos::ClientKeyTable& Keys() {
    if (!S().clientKeys) {
        AppInfos::LoadClientKeys();
        // After a failed load an empty table is stored, so later reads neither open the file nor
        // log the error again. A later LoadClientKeys or SetClientKeys can still replace it.
        if (!S().clientKeys) S().clientKeys.emplace();
    }
    return *S().clientKeys;
}

}  // namespace

// Cuts the text at each dot and stores the pieces in order. "1.4.0" fills 1, 4 and 0 and leaves
// revision at -1.
ClientVersionNumber ClientVersionNumber::Parse(std::string_view text) {
    int32_t parts[4] = {-1, -1, -1, -1};
    size_t count = 0;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        const std::string_view piece =
            text.substr(start, dot == std::string_view::npos ? text.size() - start : dot - start);
        int32_t value = 0;
        const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // The count test comes before the write below, so a fifth part cannot run past the array.
        // An empty piece covers "1..2" and "1.2."; the end test refuses "3b", and the error code
        // refuses numbers beyond int32_t, such as 2147483648. The sign test is needed because
        // from_chars accepts a minus.
        if (count == 4 || piece.empty() || ec != std::errc() || end != piece.data() + piece.size() ||
            value < 0)
            throw std::invalid_argument("Version string portion was too short or too long.");
        parts[count++] = value;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (count < 2) throw std::invalid_argument("Version string portion was too short or too long.");
    return ClientVersionNumber{parts[0], parts[1], parts[2], parts[3]};
}

std::string ClientVersionNumber::ToString() const {
    std::string text = std::to_string(major) + "." + std::to_string(minor);
    // Revision is printed only along with build; otherwise {1, 4, -1, 5} would read as "1.4.5",
    // with 5 taken for the build.
    if (build >= 0) text += "." + std::to_string(build);
    if (build >= 0 && revision >= 0) text += "." + std::to_string(revision);
    return text;
}

// Outside debug the stored preference is ignored. In debug a missing preference means 1, Beta. The
// cast does not check the range, so callers must expect values other than the three names.
EnvironmentType AppInfos::EntranceType() {
    if (!IsDebug) return EnvironmentType::Gold;
    return static_cast<EnvironmentType>(Engine::Prefs::GetInt(EnvironmentPrefKey, 1));
}

std::string AppInfos::Env() {
    if (IsDebug) {
        switch (EntranceType()) {
            case EnvironmentType::Dev:
                return "dev";
            case EnvironmentType::Beta:
                return "beta";
            default:
                // A stored value outside the known names, such as 7, ends up as "gold", in line
                // with the fallback in ClientKey.
                break;
        }
    }
    return "gold";
}

// In debug with Dev stored, game "j4" reads the entry j4/Dev; without debug it reads j4/Gold
// whatever is stored. The first call may read the packaged key file through Keys.
std::string AppInfos::ClientKey() {
    EnvironmentType env = EnvironmentType::Gold;
    if (IsDebug) {
        const EnvironmentType type = EntranceType();
        if (type == EnvironmentType::Beta || type == EnvironmentType::Dev) env = type;
    }
    const auto& table = Keys();
    const auto game = table.find(GameID());
    if (game == table.end()) throw std::out_of_range("No client key for the game id " + GameID());
    const auto key = game->second.find(env);
    if (key == game->second.end())
        throw std::out_of_range(Engine::Format("No client key for the game id {0} in environment {1}",
                                               GameID(), static_cast<int>(env)));
    return key->second;
}

// Looks for "j9" anywhere in the bundle id; every other id, even an empty one, counts as "j4".
std::string AppInfos::GameID() { return BundleID().find("j9") != std::string::npos ? "j9" : "j4"; }

std::string AppInfos::BundleID() { return Engine::Application::Identifier(); }

std::string AppInfos::Version() { return Engine::Application::Version(); }

// If the application version cannot be parsed, the exception reaches the caller and nothing is
// cached, so the next read tries again.
ClientVersionNumber AppInfos::ClientVersion() {
    if (!S().clientVersion) S().clientVersion = ClientVersionNumber::Parse(Version());
    return *S().clientVersion;
}

std::string AppInfos::ResVersion() {
    std::string latest;
    if (auto manifest = ResourceManagement::BundleSourceMgr::Cached()) {
        if (auto source = manifest->Get(kHotfixSource)) latest = source->LatestVersion();
    }
    if (latest.empty()) latest = BuildVersion;
    return Engine::Format("{0}.{1}", ClientVersion().ToString(), latest);
}

std::string AppInfos::HotfixVersion() {
    std::string root = QvnConfig::GameConfig::ResRoot();
    // Either slash counts as a separator here, since the loop below turns backslashes around:
    // "C:\res" becomes "C:/res/hotfixVersion.txt".
    if (!root.empty() && root.back() != '/' && root.back() != '\\') root += '/';
    std::string path = root + kHotfixVersionFile;
    for (char& c : path)
        if (c == '\\') c = '/';
    if (ResourceMgr::Exists(path)) return ResourceMgr::LoadText(path);
    if (InEditor()) return Version() + ".0";
    return "";
}

// The text found on the first read is kept until ResetForTests, so a channel that changes later is
// not noticed. Platforms other than Windows and Android cache an empty text.
std::string AppInfos::ChannelIdentifier() {
    if (!S().channelIdentifier) {
        if (OnWindows() || PlatformNumber() == kAndroid)
            S().channelIdentifier = Zel::SDKAuth::GetChannelCustomParams("channel_identifier");
        else
            S().channelIdentifier = "";
    }
    return *S().channelIdentifier;
}

std::string AppInfos::ProductGroup() {
    if (!S().productGroup) {
        if (OnWindows()) {
            S().productGroup = Zel::SDKAuth::GetChannelCustomParams("product_group");
        } else if (PlatformNumber() == kIPhone) {
            S().productGroup = "ios";
        } else if (PlatformNumber() == kAndroid) {
            // An absent entry is not cached: it is asked again on the next read.
            auto value = Android::AndroidUtility::GetStringFromMetaData("productGroup");
            if (!value) return "";
            S().productGroup = *value;
        } else {
            S().productGroup = "";
        }
    }
    return *S().productGroup;
}

// Tests only that the key exists, whereas IsDomesticUserPrivacyAuthorized wants the value 1.
// SetUserPrivacyAuthorized satisfies both. Other editions and platforms count as authorized
// without asking.
bool AppInfos::IsUserPrivacyAuthorized() {
    if (IsDomesticEdition && PlatformNumber() == kAndroid) return Engine::Prefs::HasKey(AuthorizedPrefKey);
    return true;
}

void AppInfos::SetUserPrivacyAuthorized() { Engine::Prefs::SetInt(AuthorizedPrefKey, 1); }

bool AppInfos::IsDomesticUserPrivacyAuthorized() { return Engine::Prefs::GetInt(AuthorizedPrefKey, 0) == 1; }

bool AppInfos::IsGooglePC() {
    if (S().isGooglePC) return *S().isGooglePC;
    if (PlatformNumber() != kAndroid) return false;
    try {
        auto packageManager = PackageManager();
        // Both features are asked, as the platform's own check does.
        const bool hpe = packageManager.Call<bool>("hasSystemFeature", std::string(kHpeFeature));
        const bool arc = packageManager.Call<bool>("hasSystemFeature", std::string(kArcFeature));
        // Cached only once both calls have returned; an exception from either leaves the optional
        // empty.
        S().isGooglePC = hpe || arc;
        return *S().isGooglePC;
    } catch (const std::exception&) {
        return false;  // asked again on the next read
    }
}

// Asks for the HPE feature alone, so a device with only the ARC feature is a Google PC but not a
// simulator.
bool AppInfos::IsGooglePCSimulator() {
    if (S().isGooglePCSimulator) return *S().isGooglePCSimulator;
    if (PlatformNumber() != kAndroid) return false;
    try {
        S().isGooglePCSimulator = PackageManager().Call<bool>("hasSystemFeature", std::string(kHpeFeature));
        return *S().isGooglePCSimulator;
    } catch (const std::exception&) {
        return false;
    }
}

// Hands out a copy, so editing it does not touch the table in force; SetClientKeys does that.
AppInfos::ClientKeyTable AppInfos::ZelClientKey() { return Keys(); }

std::optional<std::string> AppInfos::LoadClientKeys(const std::string& path) {
    const bool packaged = path.empty();
    const std::string file =
        packaged ? Engine::Application::StreamingAssetsPath() + "/" + ClientKeyFileName : path;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::string reason = "cannot read the client keys " + file;
        Engine::Log::Error(reason);
        return reason;
    }
    std::ostringstream text;
    text << in.rdbuf();
    ClientKeyTable table;
    if (auto bad = ParseTable(text.str(), table)) {
        std::string reason = "client keys " + file + ": " + *bad;
        Engine::Log::Error(reason);
        return reason;
    }
    S().clientKeys = std::move(table);
    return std::nullopt;
}

// Unlike LoadClientKeys, it only returns the reason and logs nothing. A table set before the first
// key read, even an empty one, keeps Keys from opening the packaged file.
std::optional<std::string> AppInfos::SetClientKeys(const ClientKeyTable& table) {
    if (auto bad = CheckTable(table)) return bad;
    S().clientKeys = table;
    return std::nullopt;
}

// The flags live outside State and need their own reset. Stored preferences stay, so the entrance
// type and privacy consent survive.
void AppInfos::ResetForTests() {
    S() = State();
    IsDebug = false;
    AirTest = false;
}

}  // namespace Qvn
