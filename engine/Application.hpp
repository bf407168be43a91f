#pragma once
// The app's folders and identity, set by the host before anything reads them.
//
// The headless client passes its command line to Configure (or gives explicit settings
// to Apply); anything not given falls back to the XDG folders:
//   persistent data  --data DIR      default $XDG_DATA_HOME/qvn   ($HOME/.local/share/qvn)
//   package content  --package DIR   default <folder of the executable>/package
//   temporary cache  --temp DIR      default $XDG_CACHE_HOME/qvn  ($HOME/.cache/qvn)
//   platform name    --platform NAME default "android" (the headless client is an Android device)
//   version          --version TEXT  default "1.0.0"
//   identifier       --identifier ID default "com.qvn.client"
// Both "--data DIR" and "--data=DIR" work (engine/CommandLine.hpp). Paths are absolute, with "/"
// separators and no trailing slash. The persistent data and temporary folders are created when
// configured, which a host does only after its whole command line parsed. Readers may run on any
// thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Event.hpp"

namespace Engine {

class CommandLine;
class CommandLineArgs;

struct ApplicationSettings {
    std::string persistentDataPath;   // "" = default
    std::string streamingAssetsPath;  // "" = default
    std::string temporaryCachePath;   // "" = default
    std::string platform;             // "" = "android"
    std::string version;              // "" = "1.0.0"
    std::string identifier;           // "" = "com.qvn.client"
};

class Application {
public:
    // Applies settings; "" fields take their defaults. On a bad value (unknown platform,
    // a folder that cannot be created) nothing changes and the reason is returned.
    // (Named apart from Configure so that a braced list of arguments is never taken for
    // settings.)
    static std::optional<std::string> Apply(const ApplicationSettings& settings);

    // Reads the options above from a command line (argv[0] excluded or not: arguments that
    // are not ours are left alone, so the host may have its own). Returns the reason when an
    // option lacks its value or a value is bad; nothing changes then.
    static std::optional<std::string> Configure(const std::vector<std::string>& args);
    static std::optional<std::string> Configure(int argc, const char* const* argv);

    // For a host with its own parser: declares the options above on it, and applies what a
    // parse found (the folders are created here, after the whole command line parsed).
    static void AddOptions(CommandLine& commandLine);
    static std::optional<std::string> Configure(const CommandLineArgs& args);

    // The settings a host would get with no options at all.
    static ApplicationSettings Defaults();
    // The settings in force now (to restore them later).
    static ApplicationSettings Current();

    static std::string PersistentDataPath();
    static std::string StreamingAssetsPath();
    static std::string TemporaryCachePath();
    // The installed package's folder; the headless package keeps its content there, so
    // this equals StreamingAssetsPath().
    static std::string DataPath();
    static std::string Platform();
    static std::string Version();
    static std::string Identifier();

    // Raised by NotifyQuitting, which the host (the loop or the headless client) calls
    // when it is about to quit; a handler's exception is logged and the rest still run.
    static Event<>& Quitting();
    static void NotifyQuitting();

    // The platform names Configure accepts.
    static const std::vector<std::string>& KnownPlatforms();
    // A path in the form Application returns (absolute, "/" separators, no trailing slash).
    static std::string NormalizePath(std::string_view path);
};

}  // namespace Engine
