#pragma once
// The arguments of the links that launched or re-activated the application ("scheme://host?
// key=value&..."), kept for the process, and the debug switches they carry. The argument
// table only grows: a later link adds its arguments and overwrites equal keys.
//
// Keys read by the client: "vorlundtest" (true switches debug mode on for the rest of the
// process), "remote-debug" (true starts the remote evaluation service at boot) and
// "air-test" (present: UI automation).
//
// Init and the link handling run on the main thread; the broadcast may be subscribed to from
// any thread.

#include <string>

#include "engine/Event.hpp"

namespace Qvn {

class DeepLinkManager {
public:
    // Listens to the platform's deep-link event, starts an empty table and handles the launch
    // link: on the Windows player the last command-line argument, elsewhere `url`, or when it
    // is empty the link the application was launched with.
    static void Init(const std::string& url);
    // Stores the link's arguments, switches debug mode and logging by them and broadcasts.
    static void OnDeepLinkActivated(const std::string& url);
    // Adds the query arguments of the link to the table. Values are kept as written (not
    // URL-decoded). A query part without "=" stops the parse (earlier parts stay) and logs
    // an error.
    static void ParseDeepLinkUrl(const std::string& url);

    // "" when absent.
    static std::string GetString(const std::string& key);
    // The words true and false in any letter case; false when absent or another text.
    static bool GetBool(const std::string& key);
    static bool ContainsKey(const std::string& key);
    // False (and value "") when absent or before Init; with clearOnGet a found key is removed.
    static bool TryGet(const std::string& key, std::string& value, bool clearOnGet = false);

    // Raised with each handled link.
    static Engine::Event<const std::string&>& OnDeepLinkActivatedBroadcast();

    // Drops the table and the platform subscription (a new process, for tests).
    static void ResetForTests();
};

}  // namespace Qvn
