#include "devtools/Noxum/Runtime/EvaluationClient.hpp"

#include <openssl/crypto.h>

#include "devtools/Noxum/Runtime/EvaluationService.hpp"
#include "devtools/Noxum/Syntax/SyntaxTree.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Utf16.hpp"

namespace Qvn::Noxum {
namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<EvaluationClient>> clients;
    std::string token;
};

Registry& Clients() {
    static Registry registry;
    return registry;
}

// UTF-8 needs at most three bytes for each UTF-16 unit, so a longer body is over the lexer's
// cap whatever it holds and is refused before it is decoded.
constexpr size_t kMaxLineBytes = 3 * ::Noxum::Syntax::SyntaxTree::MaxTextLength;

bool SameToken(std::string_view line, const std::string& token) {
    return line.size() == token.size() && CRYPTO_memcmp(line.data(), token.data(), token.size()) == 0;
}

}  // namespace

void EvaluationClient::HandleInitialize(std::shared_ptr<Net::Common::IConnection> conn) {
    std::string id = conn->EndPoint().Address() + ":" + std::to_string(conn->EndPoint().Port());
    {
        std::lock_guard lock(m_lock);
        m_connection = std::move(conn);
        m_id = id;
    }
    auto& registry = Clients();
    std::lock_guard lock(registry.lock);
    registry.clients[id] = shared_from_this();
}

void EvaluationClient::HandleConnected(bool v) {
    if (v) Engine::Log::Info(ID() + " connected");
}

void EvaluationClient::Handle(Net::Common::PooledStreamPtr msg) {
    auto bytes = msg->Bytes();
    std::string_view line(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string text;
    bool authorized;
    std::string token;
    {
        std::lock_guard lock(Clients().lock);
        token = Clients().token;
    }
    {
        std::lock_guard lock(m_lock);
        authorized = m_authorized || token.empty();
        if (!authorized && SameToken(line, token)) m_authorized = true;
    }
    if (!authorized) {
        Reply(SameToken(line, token) ? Authorized : Unauthorized);
    } else if (line.size() > kMaxLineBytes) {
        Reply("Syntax Error: line too long");
    } else if (!Engine::Utf16::IsValidUtf8(line)) {
        Reply("Syntax Error: the line is not UTF-8 text");
    } else {
        text.assign(line);
        EvaluationService::AddMessage(ID(), std::move(text));
    }
    Net::Common::MemoryStreamPool::Release(msg);
}

void EvaluationClient::HandleClose() {
    std::string id;
    {
        std::lock_guard lock(m_lock);
        id = m_id;
        m_connection.reset();
    }
    auto& registry = Clients();
    std::lock_guard lock(registry.lock);
    auto it = registry.clients.find(id);
    if (it != registry.clients.end() && it->second.get() == this) registry.clients.erase(it);
}

void EvaluationClient::Send(const std::string& id, std::optional<std::string_view> text) {
    std::shared_ptr<EvaluationClient> client;
    {
        auto& registry = Clients();
        std::lock_guard lock(registry.lock);
        auto it = registry.clients.find(id);
        if (it == registry.clients.end()) return;
        client = it->second;
    }
    client->Reply(text.value_or(std::string_view{}));
}

size_t EvaluationClient::RegistryCount() {
    auto& registry = Clients();
    std::lock_guard lock(registry.lock);
    return registry.clients.size();
}

void EvaluationClient::SetRequiredToken(std::string token) {
    auto& registry = Clients();
    std::lock_guard lock(registry.lock);
    registry.token = std::move(token);
}

std::string EvaluationClient::ID() const {
    std::lock_guard lock(m_lock);
    return m_id;
}

void EvaluationClient::Reply(std::string_view text) {
    std::shared_ptr<Net::Common::IConnection> conn;
    {
        std::lock_guard lock(m_lock);
        conn = m_connection;
    }
    if (conn) conn->Send(reinterpret_cast<const uint8_t*>(text.data()), 0, static_cast<int>(text.size()));
}

}  // namespace Qvn::Noxum
