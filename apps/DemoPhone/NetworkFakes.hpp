#pragma once
// The maker's Android network library as a stand-in: "com.zel.network.ZELNetworkManager".
// zelRequestTextHttp(description, answer, uploadProgress, downloadProgress) reads the
// request description (url, method, paramsBytesBase64, headers), performs it through the
// engine's HTTP client (TLS verified, HTTP/2 where offered), and calls the answer listener
// ("com.zel.network.OnHttpTextResponse".onHttpTextResponse) exactly once with {"success",
// "httpCode", "message", "data" (Base64 body), "responseHeaders"}: on the library's own
// thread that finished the transfer (the HTTP client's network thread), as a network
// library calls back from its worker; a request refused before it went out is answered on
// the Java thread, never inside the call. Progress listeners
// ("com.zel.network.OnHttpProgressChange".onHttpProgressChange(done, total, null)) are
// called on the network thread too, so the last one comes before the answer. In the Java
// threads' step mode both wait for Step() like any Java work.
//
// "success" is true for a 2xx answer; "httpCode" is 0 and "message" the transport's error
// when no answer came; a description that cannot be read answers success false, code 0.

#include <string>

#include "engine/Java/JavaBridge.hpp"

namespace DemoPhone::NetworkFakes {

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

}  // namespace DemoPhone::NetworkFakes
