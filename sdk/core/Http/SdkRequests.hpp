#pragma once
// Where the SDK's own requests over the engine's HTTP client are made, so that its settings
// (SdkSettings: CA file, connect limit, whole-transfer limit) hold for every one of them.
// Callers add what is theirs (headers, body, a shorter limit, the redirect rule) after.
//
//   auto request = Zel::SdkRequests::Create("POST", url);
//
// Any thread; the request is then the caller's to configure and send.

#include <memory>
#include <string>

#include "engine/Http/HttpRequest.hpp"

namespace Zel {

class SdkRequests {
public:
    // A request of `method` for `url` under the current settings. Throws
    // std::invalid_argument for a method that is not an HTTP token.
    static std::shared_ptr<Engine::Http::Request> Create(const std::string& method, const std::string& url);
    static std::shared_ptr<Engine::Http::Request> Get(const std::string& url) { return Create("GET", url); }
};

}  // namespace Zel
