#pragma once
// Identifiers of chat requests: the 36-character GUID of the JSON envelopes and the
// 22-character stanza id of the XMPP forms (the first 22 Base64 characters of a random
// GUID, so it may hold "+" and "/").

#include <string>

namespace Zel::Chat {

class ChatIds {
public:
    static std::string NewGuid();
    static std::string NewStanzaId();
};

}  // namespace Zel::Chat
