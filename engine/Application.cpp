/*
 * Holds the process-wide application settings behind one mutex and fills them from command-line
 * options, environment variables and built-in defaults. The Configure overloads narrow down to
 * Apply, which resolves empty fields, validates, and only then replaces the stored settings. The
 * path, platform, version and identifier getters copy one field under the lock; if nothing was
 * configured, the first such read stores the defaults.
 */
#include "engine/Application.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "engine/CommandLine.hpp"

namespace Engine {
namespace fs = std::filesystem;

namespace {

struct AppState {
    std::mutex mutex;
    bool configured = false;
    ApplicationSettings current;
};

AppState& State() {
    static AppState* state = new AppState();  // read by worker threads during exit
    return *state;
}

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return value && *value ? std::string(value) : fallback;
}

std::string HomeFolder() { return EnvOr("HOME", "/tmp"); }

std::string ExecutableFolder() {
    std::error_code ec;
    // On Linux this link names the running binary, so the result does not depend on the folder the
    // program was started from. Where it cannot be read, the current folder is used.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec).string();
    return exe.parent_path().string();
}

// Fills the "" fields with defaults and normalises the paths.
ApplicationSettings Resolve(ApplicationSettings s) {
    // Current(state) calls this with the mutex held, and that mutex is not recursive, so neither
    // this function nor Defaults may use the locking getters.
    ApplicationSettings d = Application::Defaults();
    if (s.persistentDataPath.empty()) s.persistentDataPath = d.persistentDataPath;
    if (s.streamingAssetsPath.empty()) s.streamingAssetsPath = d.streamingAssetsPath;
    if (s.temporaryCachePath.empty()) s.temporaryCachePath = d.temporaryCachePath;
    if (s.platform.empty()) s.platform = d.platform;
    if (s.version.empty()) s.version = d.version;
    if (s.identifier.empty()) s.identifier = d.identifier;
    s.persistentDataPath = Application::NormalizePath(s.persistentDataPath);
    s.streamingAssetsPath = Application::NormalizePath(s.streamingAssetsPath);
    s.temporaryCachePath = Application::NormalizePath(s.temporaryCachePath);
    return s;
}

std::optional<std::string> Validate(const ApplicationSettings& s) {
    const auto& known = Application::KnownPlatforms();
    // Checked before the folders, so an unknown platform leaves nothing created on disk.
    if (std::find(known.begin(), known.end(), s.platform) == known.end())
        return "unknown platform \"" + s.platform + "\"";
    // Only the two folders the application writes to are created; the package folder is not
    // checked. An existing folder is no error. If the second one fails, the first stays on disk.
    for (const std::string* folder : {&s.persistentDataPath, &s.temporaryCachePath}) {
        std::error_code ec;
        fs::create_directories(*folder, ec);
        if (ec || !fs::is_directory(*folder, ec))
            return "cannot create folder \"" + *folder + "\": " + (ec ? ec.message() : "not a folder");
    }
    return std::nullopt;
}

// The caller must hold state.mutex, also while it uses the returned reference.
const ApplicationSettings& Current(AppState& state) {
    if (!state.configured) {
        // Unconfigured readers get the defaults; folders are created on Configure only.
        state.current = Resolve({});
        // From here on the defaults are fixed: later changes to the environment have no effect
        // until the settings are applied again.
        state.configured = true;
    }
    return state.current;
}

template <class F>
std::string Read(F field) {
    AppState& state = State();
    std::lock_guard lock(state.mutex);
    // The field is copied into the returned string before the lock is released, so a later Apply
    // cannot change it under the caller.
    return field(Current(state));
}

}  // namespace

ApplicationSettings Application::Defaults() {
    ApplicationSettings s;
    // With HOME=/home/u and no XDG_DATA_HOME this gives /home/u/.local/share/qvn; without HOME as
    // well it gives /tmp/.local/share/qvn.
    s.persistentDataPath = EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share") + "/qvn";
    s.temporaryCachePath = EnvOr("XDG_CACHE_HOME", HomeFolder() + "/.cache") + "/qvn";
    s.streamingAssetsPath = ExecutableFolder() + "/package";
    s.platform = "android";
    s.version = "1.0.0";
    s.identifier = "com.qvn.client";
    return s;
}

ApplicationSettings Application::Current() {
    ApplicationSettings s;
    s.persistentDataPath = PersistentDataPath();
    s.streamingAssetsPath = StreamingAssetsPath();
    s.temporaryCachePath = TemporaryCachePath();
    s.platform = Platform();
    s.version = Version();
    s.identifier = Identifier();
    return s;
}

const std::vector<std::string>& Application::KnownPlatforms() {
    static const std::vector<std::string> names{"android", "ios", "linux", "windows", "osx"};
    return names;
}

// Gives an absolute path with forward slashes and no trailing slash. From /home/u, "a\b/../c/"
// becomes /home/u/a/c. The ".." is removed from the text alone, without following symbolic links,
// and the path need not exist. The root "/" keeps its slash.
std::string Application::NormalizePath(std::string_view path) {
    std::string text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(text), ec);
    if (ec) p = fs::path(text);
    std::string out = p.lexically_normal().generic_string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::optional<std::string> Application::Apply(const ApplicationSettings& settings) {
    ApplicationSettings resolved = Resolve(settings);
    // Runs before the lock is taken, so slow disk work does not block readers, and a failure
    // leaves the previous settings in force.
    if (auto error = Validate(resolved)) return error;
    AppState& state = State();
    std::lock_guard lock(state.mutex);
    state.current = std::move(resolved);
    state.configured = true;
    return std::nullopt;
}

namespace {

struct AppOption {
    const char* name;
    const char* valueName;
    const char* help;
    // Points to the settings member the option fills, which lets one loop handle every option.
    std::string ApplicationSettings::*field;
};

// AddOptions and Configure both walk this table, so a new row is registered and read without
// further code. The defaults quoted in the help are plain text and must be kept in step with
// Defaults().
const AppOption kAppOptions[] = {
    {"data", "DIR", "persistent data folder (default $XDG_DATA_HOME/qvn)",
     &ApplicationSettings::persistentDataPath},
    {"package", "DIR", "package content folder (default <executable folder>/package)",
     &ApplicationSettings::streamingAssetsPath},
    {"temp", "DIR", "temporary cache folder (default $XDG_CACHE_HOME/qvn)",
     &ApplicationSettings::temporaryCachePath},
    {"platform", "NAME", "platform name (default android)", &ApplicationSettings::platform},
    {"version", "TEXT", "application version (default 1.0.0)", &ApplicationSettings::version},
    {"identifier", "ID", "application identifier (default com.qvn.client)", &ApplicationSettings::identifier},
};

}  // namespace

void Application::AddOptions(CommandLine& commandLine) {
    for (const AppOption& option : kAppOptions)
        commandLine.Option(option.name, option.valueName, option.help);
}

std::optional<std::string> Application::Configure(const CommandLineArgs& args) {
    ApplicationSettings settings;
    // An option that was not given becomes "", which Resolve turns into the default. Each call
    // therefore replaces all the settings: configuring version 2.0 and later only a platform
    // brings the version back to 1.0.0.
    for (const AppOption& option : kAppOptions) settings.*option.field = args.ValueOr(option.name, "");
    return Apply(settings);
}

std::optional<std::string> Application::Configure(const std::vector<std::string>& args) {
    CommandLine commandLine("", "");
    AddOptions(commandLine);
    std::string error;
    auto parsed = commandLine.ParseKnown(args, error);
    // A parse error returns before Apply, so the stored settings stay as they were.
    if (!parsed) return error;
    return Configure(*parsed);
}

std::optional<std::string> Application::Configure(int argc, const char* const* argv) {
    std::vector<std::string> args;
    // Starts at 1 to skip the program name; a null entry becomes an empty argument, as a
    // std::string cannot be built from null.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return Configure(args);
}

Event<>& Application::Quitting() {
    // Allocated once and never destroyed, so it can still be used while static objects are being
    // torn down.
    static Event<>* event = new Event<>();
    return *event;
}

void Application::NotifyQuitting() { Quitting().RaiseGuarded(); }

std::string Application::PersistentDataPath() {
    return Read([](const ApplicationSettings& s) { return s.persistentDataPath; });
}
std::string Application::StreamingAssetsPath() {
    return Read([](const ApplicationSettings& s) { return s.streamingAssetsPath; });
}
std::string Application::TemporaryCachePath() {
    return Read([](const ApplicationSettings& s) { return s.temporaryCachePath; });
}
// The same folder as StreamingAssetsPath, not a setting of its own.
std::string Application::DataPath() { return StreamingAssetsPath(); }
std::string Application::Platform() {
    return Read([](const ApplicationSettings& s) { return s.platform; });
}
std::string Application::Version() {
    return Read([](const ApplicationSettings& s) { return s.version; });
}
std::string Application::Identifier() {
    return Read([](const ApplicationSettings& s) { return s.identifier; });
}

}  // namespace Engine
