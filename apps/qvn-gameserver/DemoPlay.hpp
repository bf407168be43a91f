#pragma once
// Demo mode of the development game server: the demo game's message set
// (apps/qvn-demo-game/proto/demo_messages.proto). A connection signs in with LoginReq (the
// character id and the character token the game-service back end issued); the token is checked
// with the back end as the chat server checks a player (GET /zel/gateway2/chat/verify, over
// HTTPS trusting the given CA file). PlayerInfoReq is answered with the character only after
// a good login.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace QvnGameServer {

struct BackendCheck {
    std::string url;     // the back end's base URL, e.g. https://localhost:8443
    std::string caFile;  // the CA its certificate is checked against ("" = the system's)
    std::string game;    // the game the characters belong to
};

// The back end's verdict on a character token: nothing when it is that character's, else why not.
std::optional<std::string> CheckCharacterToken(const BackendCheck& backend, const std::string& characterId,
                                               const std::string& token);

// LoginAck codes.
inline constexpr int kLoginOk = 0;
inline constexpr int kLoginMalformed = 1;  // the request could not be read or lacks a field
inline constexpr int kLoginRefused = 2;    // the back end says the token is not this character's
inline constexpr int kLoginNoBackend = 3;  // the back end could not be asked
// PlayerInfoAck code before a good login.
inline constexpr int kNotSignedIn = 1;

// One connection's state in demo mode. Used from one thread at a time.
class DemoPlayer {
public:
    explicit DemoPlayer(const BackendCheck& backend) : m_backend(backend) {}

    // What the log says about a received body beyond its id and length: the type's name and
    // the character ("" for a body outside the demo's set).
    std::string Describe(const std::vector<uint8_t>& body) const;

    struct Answer {
        std::vector<uint8_t> body;  // id then message; empty: no answer
        std::string note;           // a line for the log ("" = none)
    };
    // Answers one received body; may ask the back end (blocking).
    Answer Handle(const std::vector<uint8_t>& body);

private:
    const BackendCheck& m_backend;
    std::optional<std::string> m_character;  // signed in as
};

}  // namespace QvnGameServer
