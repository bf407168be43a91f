#include "apps/qvn-backend/Accounts.hpp"

#include <stdexcept>

#include "apps/qvn-backend/Crypto.hpp"

namespace QvnBackend {
namespace {

using Json = nlohmann::json;

AccountRow ReadAccount(Statement& s) {
    return AccountRow{s.Int(0), s.Text(1), s.Text(2), s.Text(3), s.Int(4), s.Int(5), s.Int(6)};
}

CharacterRow ReadCharacter(Statement& s) {
    CharacterRow c;
    c.id = s.Text(0);
    c.accountId = s.Int(1);
    c.serverId = s.Text(2);
    c.nickname = s.Text(3);
    c.level = s.Text(4);
    c.metaInfo = s.Text(5);
    c.forbidden = s.Int(6) != 0;
    c.createdAt = s.Int(7);
    c.lastLogin = s.Int(8);
    c.loginCount = s.Int(9);
    return c;
}

const char* kAccountColumns = "id, game, user, account_name, created_at, forbid_type, forbid_until";
const char* kCharacterColumns =
    "id, account_id, server_id, nickname, level, meta_info, forbidden, created_at, last_login, login_count";

}  // namespace

const char* TokenKindName(TokenKind kind) {
    switch (kind) {
        case TokenKind::Account:
            return "account";
        case TokenKind::Character:
            return "character";
        case TokenKind::Refresh:
            return "refresh";
    }
    return "";
}

Json CharacterRow::ToJson() const {
    // "forbidden" reads as forbidden only when it is the text "Success".
    return {{"character_id", id},
            {"forbidden", forbidden ? "Success" : ""},
            {"icon", ""},
            {"icon_frame", ""},
            {"last_login", std::to_string(lastLogin)},
            {"level", level},
            {"meta_info", metaInfo},
            {"nickname", nickname},
            {"power", "0"},
            {"server_id", serverId},
            {"title", ""},
            {"vip_level", "0"},
            {"login_count", loginCount}};
}

void Accounts::LoadSeed(const std::string& game, const Json& entry) {
    Db& db = m_store.Database();
    if (auto it = entry.find("channel_credentials"); it != entry.end()) {
        if (!it->is_array())
            throw std::runtime_error("game " + game + ": channel_credentials must be a list");
        for (const auto& c : *it) {
            if (!c.is_object() || !c.contains("user") || !c.contains("password"))
                throw std::runtime_error("game " + game + ": a channel credential needs user and password");
            SetCredential(game, c["user"].get<std::string>(), c["password"].get<std::string>(),
                          c.value("expires_at", int64_t(0)));
        }
    }
    if (auto it = entry.find("banned_devices"); it != entry.end()) {
        if (!it->is_array()) throw std::runtime_error("game " + game + ": banned_devices must be a list");
        for (const auto& d : *it) BanDevice(game, d.get<std::string>());
    }
    if (auto it = entry.find("token_ttl"); it != entry.end()) {
        if (!it->is_object()) throw std::runtime_error("game " + game + ": token_ttl must be an object");
        db.Prepare(
              "INSERT INTO game_settings(game, account_token_ttl, character_token_ttl, "
              "device_token_duration) "
              "VALUES(?1,?2,?3,?4) ON CONFLICT(game) DO UPDATE SET "
              "account_token_ttl=excluded.account_token_ttl, "
              "character_token_ttl=excluded.character_token_ttl, "
              "device_token_duration=excluded.device_token_duration")
            .Bind(1, game)
            .Bind(2, it->value("account", int64_t(86400)))
            .Bind(3, it->value("character", int64_t(86400)))
            .Bind(4, it->value("device_token_duration", int64_t(60)))
            .Run();
    }
}

TokenSettings Accounts::Settings(const std::string& game) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    auto s = db.Prepare(
        "SELECT account_token_ttl, character_token_ttl, device_token_duration FROM game_settings WHERE "
        "game=?1");
    s.Bind(1, game);
    if (!s.Step()) return {};
    return TokenSettings{s.Int(0), s.Int(1), s.Int(2)};
}

AccountRow Accounts::FindOrCreate(const std::string& game, const std::string& user,
                                  const std::string& accountName) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    if (auto found = FindByUser(game, user)) return *found;
    // Account ids look like the service's: nine digits and up.
    auto next = db.Prepare("SELECT MAX(COALESCE(MAX(id), 0) + 1, 100000001) FROM accounts");
    next.Step();
    int64_t id = next.Int(0);
    db.Prepare("INSERT INTO accounts(id, game, user, account_name, created_at) VALUES(?1,?2,?3,?4,?5)")
        .Bind(1, id)
        .Bind(2, game)
        .Bind(3, user)
        .Bind(4, accountName.empty() ? user : accountName)
        .Bind(5, NowSeconds())
        .Run();
    db.Prepare("INSERT INTO identities(game, user, account_id, created_at) VALUES(?1,?2,?3,?4)")
        .Bind(1, game)
        .Bind(2, user)
        .Bind(3, id)
        .Bind(4, NowSeconds())
        .Run();
    return *Find(id);
}

std::optional<AccountRow> Accounts::Find(int64_t id) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    auto s = db.Prepare(std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE id=?1");
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    return ReadAccount(s);
}

std::optional<AccountRow> Accounts::FindByName(const std::string& game, const std::string& accountName) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    auto s = db.Prepare(std::string("SELECT ") + kAccountColumns +
                        " FROM accounts WHERE game=?1 AND account_name=?2");
    s.Bind(1, game).Bind(2, accountName);
    if (!s.Step()) return std::nullopt;
    return ReadAccount(s);
}

std::optional<AccountRow> Accounts::FindByUser(const std::string& game, const std::string& user) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    auto s = db.Prepare(
        "SELECT a.id, a.game, a.user, a.account_name, a.created_at, a.forbid_type, a.forbid_until "
        "FROM identities i JOIN accounts a ON a.id = i.account_id WHERE i.game=?1 AND i.user=?2");
    s.Bind(1, game).Bind(2, user);
    if (!s.Step()) return std::nullopt;
    return ReadAccount(s);
}

void Accounts::SetForbidden(int64_t accountId, int64_t forbidType, int64_t forbidUntil) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    db.Prepare("UPDATE accounts SET forbid_type=?2, forbid_until=?3 WHERE id=?1")
        .Bind(1, accountId)
        .Bind(2, forbidType)
        .Bind(3, forbidUntil)
        .Run();
}

std::string Accounts::IssueToken(TokenKind kind, int64_t accountId, const std::string& characterId,
                                 int64_t ttlSeconds, int64_t* expiresAt) {
    std::string token = RandomHex(32);
    int64_t expiry = NowSeconds() + ttlSeconds;
    Db& db = m_store.Database();
    auto lock = db.Lock();
    db.Prepare(
          "INSERT INTO tokens(digest, kind, account_id, character_id, expires_at) VALUES(?1,?2,?3,?4,?5)")
        .Bind(1, Sha256Hex(token))
        .Bind(2, TokenKindName(kind))
        .Bind(3, accountId)
        .Bind(4, characterId)
        .Bind(5, expiry)
        .Run();
    if (expiresAt) *expiresAt = expiry;
    return token;
}

std::optional<TokenRow> Accounts::CheckToken(const std::string& token, TokenKind kind) {
    if (token.empty()) return std::nullopt;
    Db& db = m_store.Database();
    auto lock = db.Lock();
    auto s = db.Prepare(
        "SELECT account_id, character_id, expires_at FROM tokens "
        "WHERE digest=?1 AND kind=?2 AND revoked=0");
    s.Bind(1, Sha256Hex(token)).Bind(2, TokenKindName(kind));
    if (!s.Step()) return std::nullopt;
    TokenRow row{kind, s.Int(0), s.Text(1), s.Int(2)};
    if (row.expiresAt <= NowSeconds()) return std::nullopt;
    return row;
}

void Accounts::RevokeTokens(int64_t accountId, TokenKind kind, const std::string& keep) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    db.Prepare("UPDATE tokens SET revoked=1 WHERE account_id=?1 AND kind=?2 AND digest<>?3")
        .Bind(1, accountId)
        .Bind(2, TokenKindName(kind))
        .Bind(3, keep.empty() ? std::string() : Sha256Hex(keep))
        .Run();
}

void Accounts::RevokeToken(const std::string& token) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    db.Prepare("UPDATE tokens SET revoked=1 WHERE digest=?1").Bind(1, Sha256Hex(token)).Run();
}

CharacterRow Accounts::CreateCharacter(int64_t accountId, const std::string& serverId,
                                       const std::string& metaInfo, const std::string& nickname) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    // Character ids are texts of twelve digits and up, one sequence for all accounts.
    auto next =
        db.Prepare("SELECT MAX(COALESCE(MAX(CAST(id AS INTEGER)), 0) + 1, 500000000001) FROM characters");
    next.Step();
    std::string id = std::to_string(next.Int(0));
    db.Prepare(
          "INSERT INTO characters(id, account_id, server_id, nickname, level, meta_info, created_at) "
          "VALUES(?1,?2,?3,?4,?5,?6,?7)")
        .Bind(1, id)
        .Bind(2, accountId)
        .Bind(3, serverId)
        .Bind(4, nickname.empty() ? "player" + id : nickname)
        .Bind(5, "1")
        .Bind(6, metaInfo)
        .Bind(7, NowSeconds())
        .Run();
    return *Character(id);
}

std::optional<CharacterRow> Accounts::Character(const std::string& id) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    auto s = db.Prepare(std::string("SELECT ") + kCharacterColumns + " FROM characters WHERE id=?1");
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    return ReadCharacter(s);
}

std::vector<CharacterRow> Accounts::CharactersOf(int64_t accountId) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    auto s = db.Prepare(std::string("SELECT ") + kCharacterColumns +
                        " FROM characters WHERE account_id=?1 ORDER BY created_at, id");
    s.Bind(1, accountId);
    std::vector<CharacterRow> out;
    while (s.Step()) out.push_back(ReadCharacter(s));
    return out;
}

void Accounts::SetCharacterForbidden(const std::string& id, bool forbidden) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    db.Prepare("UPDATE characters SET forbidden=?2 WHERE id=?1")
        .Bind(1, id)
        .Bind(2, int64_t(forbidden ? 1 : 0))
        .Run();
}

void Accounts::RecordLogin(const std::string& characterId) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    db.Prepare("UPDATE characters SET last_login=?2, login_count=login_count+1 WHERE id=?1")
        .Bind(1, characterId)
        .Bind(2, NowSeconds())
        .Run();
}

void Accounts::SetExtraInfo(const std::string& characterId, const std::string& extraInfo) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    db.Prepare("UPDATE characters SET extra_info=?2 WHERE id=?1")
        .Bind(1, characterId)
        .Bind(2, extraInfo)
        .Run();
}

bool Accounts::LinkIdentity(const std::string& game, const std::string& user, int64_t accountId) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    if (FindByUser(game, user)) return false;
    db.Prepare("INSERT INTO identities(game, user, account_id, created_at) VALUES(?1,?2,?3,?4)")
        .Bind(1, game)
        .Bind(2, user)
        .Bind(3, accountId)
        .Bind(4, NowSeconds())
        .Run();
    return true;
}

void Accounts::MoveIdentity(const std::string& game, const std::string& user, int64_t accountId) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    db.Prepare("UPDATE identities SET account_id=?3 WHERE game=?1 AND user=?2")
        .Bind(1, game)
        .Bind(2, user)
        .Bind(3, accountId)
        .Run();
}

std::vector<Accounts::Identity> Accounts::IdentitiesOf(int64_t accountId) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    auto s = db.Prepare(
        "SELECT user, created_at, last_login FROM identities WHERE account_id=?1 ORDER BY created_at, user");
    s.Bind(1, accountId);
    std::vector<Identity> out;
    while (s.Step()) out.push_back({s.Text(0), s.Int(1), s.Int(2)});
    return out;
}

void Accounts::TouchIdentity(const std::string& game, const std::string& user) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    db.Prepare("UPDATE identities SET last_login=?3 WHERE game=?1 AND user=?2")
        .Bind(1, game)
        .Bind(2, user)
        .Bind(3, NowSeconds())
        .Run();
}

void Accounts::SetCredential(const std::string& game, const std::string& user, const std::string& secret,
                             int64_t expiresAt) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    db.Prepare(
          "INSERT INTO credentials(game, user, secret_sha256, expires_at) VALUES(?1,?2,?3,?4) "
          "ON CONFLICT(game, user) DO UPDATE SET secret_sha256=excluded.secret_sha256, "
          "expires_at=excluded.expires_at")
        .Bind(1, game)
        .Bind(2, user)
        .Bind(3, Sha256Hex(secret))
        .Bind(4, expiresAt)
        .Run();
}

Accounts::CredentialCheck Accounts::CheckCredential(const std::string& game, const std::string& user,
                                                    const std::string& secret) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    auto s = db.Prepare("SELECT secret_sha256, expires_at FROM credentials WHERE game=?1 AND user=?2");
    s.Bind(1, game).Bind(2, user);
    if (!s.Step()) return CredentialCheck::Missing;
    if (!ConstantTimeEquals(s.Text(0), Sha256Hex(secret))) return CredentialCheck::Wrong;
    if (s.Int(1) != 0 && s.Int(1) <= NowSeconds()) return CredentialCheck::Expired;
    return CredentialCheck::Ok;
}

void Accounts::BanDevice(const std::string& game, const std::string& deviceId) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    db.Prepare("INSERT OR IGNORE INTO banned_devices(game, device_id) VALUES(?1,?2)")
        .Bind(1, game)
        .Bind(2, deviceId)
        .Run();
}

bool Accounts::IsDeviceBanned(const std::string& game, const std::string& deviceId) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    auto s = db.Prepare("SELECT 1 FROM banned_devices WHERE game=?1 AND device_id=?2");
    s.Bind(1, game).Bind(2, deviceId);
    return s.Step();
}

Accounts::Certification Accounts::CertificationOf(int64_t accountId) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    auto s = db.Prepare(
        "SELECT status, status_latest, fail_count, is_adult FROM certifications WHERE account_id=?1");
    s.Bind(1, accountId);
    if (!s.Step()) return {};
    return Certification{s.Int(0), s.Int(1), s.Int(2), s.Int(3) != 0};
}

void Accounts::SetCertification(int64_t accountId, const Certification& state, const std::string& idName,
                                const std::string& idNum) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    db.Prepare(
          "INSERT INTO certifications(account_id, status, status_latest, is_adult, fail_count, "
          "id_name_sha256, "
          "id_num_sha256) VALUES(?1,?2,?3,?4,?5,?6,?7) ON CONFLICT(account_id) DO UPDATE SET "
          "status=excluded.status, status_latest=excluded.status_latest, is_adult=excluded.is_adult, "
          "fail_count=excluded.fail_count, "
          "id_name_sha256=CASE WHEN excluded.id_name_sha256='' THEN id_name_sha256 ELSE "
          "excluded.id_name_sha256 END, "
          "id_num_sha256=CASE WHEN excluded.id_num_sha256='' THEN id_num_sha256 ELSE excluded.id_num_sha256 "
          "END")
        .Bind(1, accountId)
        .Bind(2, state.status)
        .Bind(3, state.statusLatest)
        .Bind(4, int64_t(state.isAdult ? 1 : 0))
        .Bind(5, state.failCount)
        .Bind(6, idName.empty() ? "" : Sha256Hex(idName))
        .Bind(7, idNum.empty() ? "" : Sha256Hex(idNum))
        .Run();
}

}  // namespace QvnBackend
