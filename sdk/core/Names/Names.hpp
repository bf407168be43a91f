#pragma once
// Service discovery: the endpoints (up to three) of every back-end service from the name
// service, one in use per service, fail-over to the next valid one, the cached answer in
// the preferences, the switch request, and the name-service address derived from the game
// id. Main thread only, like its answers.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"
#include "sdk/core/Results/TextForm.hpp"

namespace Engine::Http {
class Request;
}  // namespace Engine::Http

namespace Zel {

enum class ServerName : int {
    Name = -2,
    Undefined = -1,
    Auth = 0,
    Antiaddiction = 1,
    Chat = 2,
    Translate = 3,
    GateWay = 4,
    Message = 5,
    Fileserver = 6,
    Pay = 7,
    ChatServer = 8,
    Mailserver = 9,
    Collector = 10,
    FileServerCN = 11,
    FileServerEN = 12,
};

struct ServersNameModel {
    std::string host, https_port, port, path, schema;
    bool isCurrentUsing = false;
    bool IsValid() const;
    std::string GetURL() const;
};

class Names {
public:
    enum class Env : int { gold = 0, beta = 1, dev = 2 };
    using NamesInitCallBack = std::function<void(bool success, const std::string& message)>;
    // Services in the answer's order.
    using Table = Qvn::InsertionOrderedMap<std::string, std::vector<ServersNameModel>>;
    using UsingServers = Qvn::InsertionOrderedMap<std::string, std::vector<std::string>>;

    static constexpr const char* NameServerUrlsCacheKey = "namesServerResult";
    static constexpr const char* WsChatServer = "cproxyws";

    static Names& SharedInstance();

    // What discovery answers: a message, and for a report also the answer it carries. The
    // text a NamesInitCallBack receives is Text(): the report {"message":...,"data":...},
    // or the bare message.
    struct Outcome {
        std::string message;
        std::optional<std::string> data;

        std::string Text() const;
        // The members "message" and "data" of Text() read back as texts (empty when Text()
        // is no JSON object), without writing and reading Text() when that gives the same.
        void ReadBack(std::string& outMessage, std::string& outData) const;
    };
    using OutcomeCallBack = std::function<void(bool success, const Outcome& outcome)>;

    // Discovery and the switch request; each answers the request sent, or none.
    std::shared_ptr<Engine::Http::Request> Init(const std::string& gameID, const std::string& gameVersion,
                                                Env zelEnv, NamesInitCallBack callBack,
                                                const std::string& namesAddress, bool needClearCache);
    // Init answering the outcome itself: its text is built only when asked for.
    std::shared_ptr<Engine::Http::Request> InitForOutcome(const std::string& gameID,
                                                          const std::string& gameVersion, Env zelEnv,
                                                          OutcomeCallBack callBack,
                                                          const std::string& namesAddress,
                                                          bool needClearCache);
    std::shared_ptr<Engine::Http::Request> GetSDKSwitch(const std::string& gameID,
                                                        const std::string& gameVersion, Env env,
                                                        NamesInitCallBack callBack,
                                                        const std::string& namesAddress);

    std::string GetServerUrl(ServerName serverName);
    std::string RetryGetServerUrl(ServerName serverName, const std::string& oldUrl);
    std::optional<ObjectMap> GetChatServer(bool isWsChatServer);
    std::optional<UsingServers> GetUsingServers() const;
    std::string ConvertServiceName(ServerName serverName) const;
    static std::string GenerateNameServerAddrInClient(const std::string& gameId, Env infoEnv);
    static std::string GetPrefix(const std::string& gameId, const std::string& service);
    static std::string EnvName(Env env);
    static std::string ServerNameText(ServerName serverName);

    std::vector<std::string> ServersList();
    void SetServersList(std::vector<std::string> list);
    std::string XmppChatServer() const;

    // Reads a name-service answer into the table (false: the table is unchanged, or keeps
    // only the services read before a bad one).
    bool ParseServers(const std::string& content);
    const std::optional<Table>& ServicesDict() const { return _servicesDict; }
    static std::string CacheKey(const std::string& gameId, Env env);

    Env env = Env::gold;
    int MaxRetryCount = 5;
    int CurrentRetryCount() const { return _currentRetryCount; }
    // A new process (for tests).
    void ResetForTests();

    // The URL the name-service request would be sent to now (for tests and diagnostics).
    std::string BatchLocateUrl(const std::string& gameID, const std::string& gameVersion, Env zelEnv,
                               const std::string& namesAddress);

private:
    Names();
    std::vector<std::string> DefaultList() const;
    int _currentRetryCount = 0;
    std::optional<std::vector<std::string>> _serverList;
    std::optional<Table> _servicesDict;
};

}  // namespace Zel
