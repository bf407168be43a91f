/*
 * Turns a JSON script into a flat list of ready-to-send steps, and builds a frame's plaintext from
 * a flag and a body. ParseScript checks the whole script up front and throws at the first mistake,
 * so a bad last step is found before any step is played. A step's body already joins id and
 * payload but stays uncompressed; FramePlaintext compresses it when the frame is built.
 */
#include "apps/qvn-gameserver/GameScript.hpp"

#include <zlib.h>

#include <nlohmann/json.hpp>

#include "apps/ToolSupport/ToolFiles.hpp"
#include "core/Runtime/Net/PType.hpp"
#include "engine/Text/JsonDepth.hpp"

namespace QvnGameServer {

namespace {

using nlohmann::json;

// A valid script nests two levels, the list and its step objects. The limit is checked on the raw
// text, before the parser runs.
constexpr size_t kMaxDepth = 16;

// Rejects -5, 2.0 and "7" as well as values above max, so the callers' narrowing casts lose
// nothing. The key must be present, because at() would otherwise throw a JSON error instead of
// ScriptError; callers test contains() first.
uint64_t Number(const json& step, const char* key, uint64_t max, const std::string& where) {
    const json& v = step.at(key);
    if (!v.is_number_unsigned() || v.get<uint64_t>() > max)
        throw ScriptError(where + ": \"" + key + "\" must be a whole number from 0 to " +
                          std::to_string(max));
    return v.get<uint64_t>();
}

}  // namespace

std::vector<ScriptStep> ParseScript(std::string_view jsonText) {
    if (Engine::JsonNestingDepth(jsonText) > kMaxDepth) throw ScriptError("script: nested too deep");
    // With exceptions switched off, a syntax error comes back as a discarded value and is reported
    // as ScriptError like other mistakes.
    json script = json::parse(jsonText, nullptr, false);
    if (script.is_discarded() || !script.is_array()) throw ScriptError("script: not a JSON list of steps");
    static const char* const known[] = {"wait_messages", "delay_ms", "id",   "type",
                                        "hex",           "size",     "flag", "close"};
    std::vector<ScriptStep> steps;
    for (size_t i = 0; i < script.size(); ++i) {
        const json& s = script[i];
        const std::string where = "script step " + std::to_string(i);
        if (!s.is_object()) throw ScriptError(where + ": not a JSON object");
        // Unknown keys are errors, so a misspelling such as "delay" cannot silently drop a wait.
        for (const auto& [key, value] : s.items()) {
            bool ok = false;
            for (const char* k : known) ok = ok || key == k;
            if (!ok) throw ScriptError(where + ": unknown key \"" + key + "\"");
        }
        ScriptStep step;
        if (s.contains("wait_messages"))
            step.waitMessages = static_cast<uint32_t>(Number(s, "wait_messages", UINT32_MAX, where));
        if (s.contains("delay_ms"))
            step.delayMs = static_cast<uint32_t>(Number(s, "delay_ms", 600000, where));
        if (s.contains("id") && s.contains("type"))
            throw ScriptError(where + ": give \"id\" or \"type\", not both");
        if (s.contains("hex") && s.contains("size"))
            throw ScriptError(where + ": give \"hex\" or \"size\", not both");
        // Optional, so that id 0 still puts four zero bytes in the body while a missing id adds
        // none.
        std::optional<uint32_t> id;
        if (s.contains("id")) id = static_cast<uint32_t>(Number(s, "id", UINT32_MAX, where));
        if (s.contains("type")) {
            if (!s.at("type").is_string() || s.at("type").get<std::string>().empty())
                throw ScriptError(where + ": \"type\" must be a message type name");
            id = ProtoBuf::PType::BKDRHash(s.at("type").get<std::string>());
        }
        if (id) {
            // Lowest byte first on any machine: id 258 becomes 02 01 00 00. This has to run before
            // the payload blocks, which append after it.
            for (int b = 0; b < 4; ++b) step.body.push_back(static_cast<uint8_t>(*id >> (8 * b)));
            step.send = true;
        }
        if (s.contains("hex")) {
            auto bytes =
                s.at("hex").is_string() ? QvnTools::FromHex(s.at("hex").get<std::string>()) : std::nullopt;
            if (!bytes) throw ScriptError(where + ": \"hex\" must be a text of hex digit pairs");
            step.body.insert(step.body.end(), bytes->begin(), bytes->end());
            step.send = true;
        }
        if (s.contains("size")) {
            const uint64_t n = Number(s, "size", kMaxScriptBody, where);
            step.body.reserve(step.body.size() + n);
            // Bytes run 0, 31, 62 and so on, wrapping at 256: byte 8 is 248 and byte 9 is 279 -
            // 256 = 23.
            for (uint64_t b = 0; b < n; ++b) step.body.push_back(static_cast<uint8_t>((b * 31) & 0xFF));
            step.send = true;
        }
        // A flag alone makes a frame with an empty body. That is why send is kept apart from
        // whether body has bytes.
        if (s.contains("flag")) {
            step.flag = static_cast<uint8_t>(Number(s, "flag", 255, where));
            step.send = true;
        }
        if (s.contains("close")) {
            if (!s.at("close").is_boolean()) throw ScriptError(where + ": \"close\" must be true or false");
            step.close = s.at("close").get<bool>();
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

std::vector<uint8_t> FramePlaintext(uint8_t flag, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> plain;
    if (flag != 1) {
        plain.reserve(body.size() + 1);
        plain.push_back(flag);
        plain.insert(plain.end(), body.begin(), body.end());
        return plain;
    }
    // compressBound gives the worst-case size, so the buffer is large enough even for data that
    // does not shrink. compress2 then overwrites n with the real length, and the second resize
    // cuts the unused tail; the extra 1 is the flag byte.
    uLongf n = compressBound(static_cast<uLong>(body.size()));
    plain.resize(1 + n);
    plain[0] = 1;
    if (compress2(plain.data() + 1, &n, body.data(), static_cast<uLong>(body.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib compression failed");
    plain.resize(1 + n);
    return plain;
}

}  // namespace QvnGameServer
