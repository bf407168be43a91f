#pragma once
// Accounts, characters and their tokens. A token is a random text handed out once; the tables
// keep only its SHA-256 digest with its kind, owner and expiry.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "apps/qvn-backend/Store.hpp"

namespace QvnBackend {

enum class TokenKind { Account, Character, Refresh };
const char* TokenKindName(TokenKind kind);

struct TokenRow {
    TokenKind kind = TokenKind::Account;
    int64_t accountId = 0;
    std::string characterId;
    int64_t expiresAt = 0;
};

struct AccountRow {
    int64_t id = 0;
    std::string game, user, accountName;
    int64_t createdAt = 0, forbidType = 0, forbidUntil = 0;
};

struct CharacterRow {
    std::string id;
    int64_t accountId = 0;
    std::string serverId, nickname, level, metaInfo;
    bool forbidden = false;
    int64_t createdAt = 0, lastLogin = 0, loginCount = 0;
    // The 13 members the SDK reads of a character.
    nlohmann::json ToJson() const;
};

struct TokenSettings {
    int64_t accountTtl = 86400, characterTtl = 86400, deviceTokenDuration = 60;
};

class Accounts {
public:
    explicit Accounts(Store& store) : m_store(store) {}

    // Seed members "token_ttl" ({"account", "character", "device_token_duration"}), "accounts", "characters".
    void LoadSeed(const std::string& game, const nlohmann::json& entry);
    TokenSettings Settings(const std::string& game);

    // Makes the account for platform:userid of a game, or answers the existing one.
    AccountRow FindOrCreate(const std::string& game, const std::string& user,
                            const std::string& accountName = "");
    std::optional<AccountRow> Find(int64_t id);
    std::optional<AccountRow> FindByName(const std::string& game, const std::string& accountName);
    std::optional<AccountRow> FindByUser(const std::string& game, const std::string& user);
    void SetForbidden(int64_t accountId, int64_t forbidType, int64_t forbidUntil);

    // A new token; `ttlSeconds` may be negative to make an expired one for tests.
    std::string IssueToken(TokenKind kind, int64_t accountId, const std::string& characterId,
                           int64_t ttlSeconds, int64_t* expiresAt = nullptr);
    // The live token of that text and kind, or none (unknown, other kind, expired, revoked).
    std::optional<TokenRow> CheckToken(const std::string& token, TokenKind kind);
    // Revokes every token of that kind of the account except `keep` (a token text; "" keeps none).
    void RevokeTokens(int64_t accountId, TokenKind kind, const std::string& keep);
    void RevokeToken(const std::string& token);

    CharacterRow CreateCharacter(int64_t accountId, const std::string& serverId, const std::string& metaInfo,
                                 const std::string& nickname = "");
    std::optional<CharacterRow> Character(const std::string& id);
    std::vector<CharacterRow> CharactersOf(int64_t accountId);
    void SetCharacterForbidden(const std::string& id, bool forbidden);
    void RecordLogin(const std::string& characterId);
    void SetExtraInfo(const std::string& characterId, const std::string& extraInfo);

    // Sign-in names of an account beyond its own ("platform:userid"), one account each.
    struct Identity {
        std::string user;
        int64_t createdAt = 0, lastLogin = 0;
    };
    // False when the name already belongs to an account.
    bool LinkIdentity(const std::string& game, const std::string& user, int64_t accountId);
    // Moves an existing sign-in to another account (the client's side authorisation made
    // an account for it before the link).
    void MoveIdentity(const std::string& game, const std::string& user, int64_t accountId);
    std::vector<Identity> IdentitiesOf(int64_t accountId);
    void TouchIdentity(const std::string& game, const std::string& user);

    // The secret a sign-in name signs in with (channel token, phone or mailbox password).
    enum class CredentialCheck { Missing, Wrong, Expired, Ok };
    void SetCredential(const std::string& game, const std::string& user, const std::string& secret,
                       int64_t expiresAt);
    CredentialCheck CheckCredential(const std::string& game, const std::string& user,
                                    const std::string& secret);

    void BanDevice(const std::string& game, const std::string& deviceId);
    bool IsDeviceBanned(const std::string& game, const std::string& deviceId);

    struct Certification {
        int64_t status = -1, statusLatest = -1, failCount = 0;
        bool isAdult = false;
    };
    Certification CertificationOf(int64_t accountId);
    void SetCertification(int64_t accountId, const Certification& state, const std::string& idName,
                          const std::string& idNum);

private:
    Store& m_store;
};

}  // namespace QvnBackend
