#include "engine/Permission.hpp"

#include <map>

#include "engine/Time.hpp"

namespace Engine {
namespace {

struct State {
    std::map<std::string, std::int64_t, std::less<>> grants;
    std::vector<std::string> requests;
};

State& S() {
    static State state;
    return state;
}

}  // namespace

bool Permission::HasUserAuthorizedPermission(std::string_view permission) {
    auto it = S().grants.find(permission);
    return it != S().grants.end() && Time::FrameCount() >= it->second;
}

void Permission::RequestUserPermission(std::string_view permission) { S().requests.emplace_back(permission); }

void Permission::GrantAtFrame(std::string_view permission, std::int64_t frame) {
    S().grants[std::string(permission)] = frame;
}

void Permission::Revoke(std::string_view permission) {
    auto it = S().grants.find(permission);
    if (it != S().grants.end()) S().grants.erase(it);
}

std::vector<std::string> Permission::Requests() { return S().requests; }
void Permission::Reset() { S() = State{}; }

}  // namespace Engine
