#pragma once
// The maker's Android network library as a stand-in: "com.zel.network.ZELNetworkManager".
// zelRequestTextHttp(description, answer, uploadProgress, downloadProgress) reads the
// request description (url, method, paramsBytesBase64, headers), performs it through the
// engine's HTTP client (TLS verified, HTTP/2 where offered), and calls the answer listener
// ("com.zel.network.OnHttpTextResponse".onHttpTextResponse) exactly once on a Java thread
// with {"success", "httpCode", "message", "data" (Base64 body), "responseHeaders"}.
// Progress listeners ("com.zel.network.OnHttpProgressChange".onHttpProgressChange(done,
// total, null)) are called on a Java thread when given.
//
// "success" is true for a 2xx answer; "httpCode" is 0 and "message" the transport's error
// when no answer came; a description that cannot be read answers success false, code 0.
// The answer goes through the main loop before it reaches the Java thread (the HTTP
// client completes there), so a test steps the loop to receive it.

#include <string>

#include "engine/Java/JavaBridge.hpp"

namespace Engine::NetworkFakes {

inline constexpr const char* NetworkManagerClass = "com.zel.network.ZELNetworkManager";
inline constexpr const char* TextResponseInterface = "com.zel.network.OnHttpTextResponse";
inline constexpr const char* ProgressInterface = "com.zel.network.OnHttpProgressChange";

struct Options {
    std::string caFile;  // "" = the HTTP client's default
    int connectTimeoutMs = 15000;
    int totalTimeoutS = 60;  // 0 = none
};

// Registers the class (replacing an earlier one). The description argument is declared
// secret in the call journal: it carries bearer tokens.
void InstallNetworkManager(Options options = {});

}  // namespace Engine::NetworkFakes
