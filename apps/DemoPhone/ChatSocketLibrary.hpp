#pragma once
// The maker's Android WebSocket chat library as a stand-in: "com.kvo.chat.ChatManager".
// getInstance() answers the library's one object; its instance methods:
//
//   setChatWebSocketListener(listener)  every later text and login outcome go to this
//                                       listener ("com.kvo.chat.IChatWebSocketListener")
//   login(activity, clientId, userId, password, host, port, loginTimeoutS, json)
//                                       drops any session, then connects on the library's
//                                       thread: wss://host:port<path>, TLS verified
//                                       (chain and host name), and the WebSocket upgrade
//                                       carrying "Authorization: Bearer <password>" and the
//                                       client id, user id and mode ("json" or "xml") as
//                                       headers (never in the URL). The listener then gets
//                                       onLoginSuccess(true, "") after the upgrade, or
//                                       onLoginSuccess(false, reason) when any step fails
//                                       or the time-out (seconds, 0 = 15) passes.
//   sendMessage(text)                   one text message; dropped while no session is up
//   isOnline() -> boolean               a session is logged in and its socket open
//   disconnect()                        closes the socket (no callback)
//   onDestroy(activity)                 closes and releases
//
// Every received text goes to onMessage(text) on the library's thread, in order. A socket
// the peer closes ends the session silently (isOnline turns false). The password is
// declared secret in the bridge's call journal and never logged.

#include <string>

#include "engine/Java/JavaBridge.hpp"

namespace DemoPhone::ChatSocketLibrary {

inline constexpr const char* ChatManagerClass = "com.kvo.chat.ChatManager";
inline constexpr const char* ListenerInterface = "com.kvo.chat.IChatWebSocketListener";
inline constexpr const char* ClientIdHeader = "X-Zel-Client-Id";
inline constexpr const char* UserIdHeader = "X-Zel-User-Id";
inline constexpr const char* ModeHeader = "X-Zel-Chat-Mode";

struct Options {
    std::string caFile;        // "" = the system store
    std::string path = "/";    // request target of the upgrade
    int defaultTimeoutS = 15;  // when login gives 0 or less
};

// Registers the class (replacing an earlier one and closing its session).
void Install(Options options = {});
// Closes the session and unregisters the class.
void Uninstall();

}  // namespace DemoPhone::ChatSocketLibrary
