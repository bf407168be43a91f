#include "apps/qvn-backend/Knobs.hpp"

namespace QvnBackend {
namespace {

using Json = nlohmann::json;

bool PathMatches(const std::string& pattern, const std::string& path) {
    if (pattern.empty() || pattern == "*") return true;
    if (pattern.back() == '*')
        return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return pattern == path;
}

}  // namespace

Json Fault::ToJson() const {
    Json j = {{"id", id},
              {"path", path},
              {"port", port},
              {"remaining", remaining},
              {"fail_handshake", failHandshake},
              {"delay_ms", delayMs},
              {"close_early", closeEarly},
              {"hang", hang},
              {"reset", reset},
              {"status", status},
              {"malformed", malformed},
              {"slow_body_ms", slowBodyMs},
              {"cut_body", cutBody}};
    if (errorCode) {
        j["error_code"] = *errorCode;
        j["error_msg"] = errorMsg;
    }
    return j;
}

std::optional<Fault> Fault::FromJson(const Json& j, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<Fault> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!j.is_object()) return fail("a knob is a JSON object");
    static const char* known[] = {"path",       "port",        "count",     "always",       "fail_handshake",
                                  "delay_ms",   "close_early", "hang",      "reset",        "status",
                                  "error_code", "error_msg",   "malformed", "slow_body_ms", "cut_body"};
    for (const auto& [key, value] : j.items()) {
        bool ok = false;
        for (const char* k : known) ok = ok || key == k;
        if (!ok) return fail("unknown knob member \"" + key + "\"");
    }
    Fault f;
    try {
        f.path = j.value("path", std::string());
        f.port = j.value("port", 0);
        f.remaining = j.value("always", false) ? -1 : j.value("count", int64_t(1));
        f.failHandshake = j.value("fail_handshake", false);
        f.delayMs = j.value("delay_ms", 0);
        f.closeEarly = j.value("close_early", false);
        f.hang = j.value("hang", false);
        f.reset = j.value("reset", false);
        f.status = j.value("status", 0);
        if (j.contains("error_code")) f.errorCode = j["error_code"].get<int>();
        f.errorMsg = j.value("error_msg", std::string());
        f.malformed = j.value("malformed", false);
        f.slowBodyMs = j.value("slow_body_ms", 0);
        f.cutBody = j.value("cut_body", false);
    } catch (const std::exception& e) {
        return fail(std::string("bad knob value: ") + e.what());
    }
    if (f.port < 0 || f.port > 65535) return fail("port out of range");
    if (f.remaining == 0 || f.remaining < -1) return fail("count must be positive");
    if (f.status != 0 && (f.status < 100 || f.status > 599)) return fail("status out of range");
    if (f.delayMs < 0 || f.delayMs > 600000 || f.slowBodyMs < 0 || f.slowBodyMs > 60000)
        return fail("delay out of range");
    if (f.failHandshake && f.port == 0) return fail("fail_handshake needs a port");
    return f;
}

std::string Fault::Describe() const {
    std::string out;
    auto add = [&](bool on, const char* name) {
        if (!on) return;
        if (!out.empty()) out += ",";
        out += name;
    };
    add(delayMs > 0, "delay");
    add(closeEarly, "close_early");
    add(hang, "hang");
    add(reset, "reset");
    add(status != 0, "status");
    add(errorCode.has_value(), "error_code");
    add(malformed, "malformed");
    add(slowBodyMs > 0, "slow_body");
    add(cutBody, "cut_body");
    return out;
}

int64_t Knobs::Add(Fault fault) {
    std::lock_guard lock(m_mutex);
    fault.id = m_nextId++;
    m_faults.push_back(std::move(fault));
    return m_faults.back().id;
}

void Knobs::Clear() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

Json Knobs::List() {
    std::lock_guard lock(m_mutex);
    Json out = Json::array();
    for (const auto& f : m_faults) out.push_back(f.ToJson());
    return out;
}

std::optional<Fault> Knobs::Take(const std::string& path, int port) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->failHandshake) continue;
        if (it->port != 0 && it->port != port) continue;
        if (!PathMatches(it->path, path)) continue;
        Fault taken = *it;
        if (it->remaining > 0 && --it->remaining == 0) m_faults.erase(it);
        return taken;
    }
    return std::nullopt;
}

bool Knobs::TakeHandshakeFault(int port) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (!it->failHandshake || it->port != port) continue;
        if (it->remaining > 0 && --it->remaining == 0) m_faults.erase(it);
        return true;
    }
    return false;
}

}  // namespace QvnBackend
