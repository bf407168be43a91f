#pragma once
// What the development game server sends: plaintexts of game frames (flag byte, then body) and
// the scripted-mode steps read from a JSON list.
//
// Script: a JSON array of steps, run in order for every connection once its key exchange is
// done. Each step may hold:
//   "wait_messages": N   wait until the client has sent at least N messages in all
//   "delay_ms": N        then wait N milliseconds (0 .. 600000)
//   a frame to send: "id": N (u32) or "type": "Name" (its message id), and/or a payload
//     "hex": "0a0b..." or "size": N (N pattern bytes, (i * 31) & 0xFF); the body is the id
//     (u32 little-endian, when given) then the payload. "flag": 0 sends flag 0 and the body,
//     1 sends flag 1 and the zlib-compressed body, any other byte value sends that byte then
//     the body unchanged (the client then takes the flag byte as part of the body).
//   "close": true        close the connection after the rest of this step (a quarter of a
//                        second later, so that the frames sent before it leave first)
// Example: [{"wait_messages": 1}, {"type": "EchoAck", "hex": "0801", "flag": 1}, {"close": true}]

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace QvnGameServer {

class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ScriptStep {
    uint32_t waitMessages = 0;
    uint32_t delayMs = 0;
    bool send = false;
    uint8_t flag = 0;
    std::vector<uint8_t> body;  // id and payload
    bool close = false;
};

// The largest body a step may send (a frame carries at most 1 GiB).
inline constexpr uint64_t kMaxScriptBody = uint64_t{256} << 20;

// Reads a script; ScriptError names the step and what is wrong.
std::vector<ScriptStep> ParseScript(std::string_view jsonText);

// The plaintext of one frame: flag 0 or another byte then the body, or flag 1 then the body's
// zlib stream.
std::vector<uint8_t> FramePlaintext(uint8_t flag, const std::vector<uint8_t>& body);

}  // namespace QvnGameServer
