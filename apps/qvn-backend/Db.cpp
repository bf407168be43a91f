#include "apps/qvn-backend/Db.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace QvnBackend {

namespace {

// Sets the file's mode to 0600 without following a link; creates it when `create`. A missing
// file is fine unless it was to be created.
bool MakeOwnerOnly(const std::filesystem::path& file, bool create, std::string* error) {
    const int fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0 && !create && errno == ENOENT) return true;
    const bool done = fd >= 0 && ::fchmod(fd, 0600) == 0;
    const int cause = errno;
    if (fd >= 0) ::close(fd);
    if (!done && error) *error = "cannot make " + file.string() + " private: " + std::strerror(cause);
    return done;
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : m_db(db) {
    if (sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
}

Statement::~Statement() {
    if (!m_pool) {
        sqlite3_finalize(m_stmt);
        return;
    }
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    std::lock_guard lock(*m_poolLock);
    m_pool->push_back(m_stmt);
}

Statement& Statement::Bind(int index, std::string_view text) {
    sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindStatic(int index, std::string_view text) {
    sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_STATIC);
    return *this;
}

Statement& Statement::Reset() {
    sqlite3_reset(m_stmt);
    return *this;
}

Statement& Statement::Bind(int index, int64_t value) {
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

Statement& Statement::BindNull(int index) {
    sqlite3_bind_null(m_stmt, index);
    return *this;
}

bool Statement::Step() {
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(m_db));
}

int Statement::Run() {
    while (Step()) {
    }
    return sqlite3_changes(m_db);
}

std::string Statement::Text(int column) const {
    const unsigned char* text = sqlite3_column_text(m_stmt, column);
    int size = sqlite3_column_bytes(m_stmt, column);
    return text ? std::string(reinterpret_cast<const char*>(text), size_t(size)) : std::string();
}

int64_t Statement::Int(int column) const { return sqlite3_column_int64(m_stmt, column); }
bool Statement::IsNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

Db::~Db() {
    for (auto& [sql, pool] : m_cache)
        for (sqlite3_stmt* stmt : pool) sqlite3_finalize(stmt);
    if (m_copyDb) sqlite3_close_v2(m_copyDb);
    if (m_db) sqlite3_close_v2(m_db);
}

Statement Db::Prepare(std::string_view sql) {
    std::vector<sqlite3_stmt*>* pool = nullptr;
    {
        std::lock_guard lock(m_cacheLock);
        auto it = m_cache.find(sql);
        if (it == m_cache.end() && m_cache.size() < kMaxCachedTexts)
            it = m_cache.emplace(std::string(sql), std::vector<sqlite3_stmt*>()).first;
        if (it != m_cache.end()) {
            pool = &it->second;
            if (!pool->empty()) {
                sqlite3_stmt* stmt = pool->back();
                pool->pop_back();
                return Statement(m_db, stmt, m_cacheLock, *pool);
            }
        }
    }
    if (!pool) return Statement(m_db, sql);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.data(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(m_db));
    return Statement(m_db, stmt, m_cacheLock, *pool);
}

bool Db::Open(const std::filesystem::path& file, std::string* error) {
    // SQLite's memory statistics take a process-wide mutex on every allocation; nothing reads
    // them. Only possible before SQLite's first use in the process, else left as it is.
    static const bool kNoMemoryStatistics = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)kNoMemoryStatistics;
    // The state holds keys and purchase tokens: the owner's alone. SQLite gives its log and
    // shared-memory files the mode of the database file; files left by an earlier run that
    // wrote them readable are narrowed too.
    if (!MakeOwnerOnly(file, true, error)) return false;
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        if (!MakeOwnerOnly(file.string() + suffix, false, error)) return false;
    if (sqlite3_open_v2(file.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        if (error) *error = std::string("cannot open ") + file.string() + ": " + sqlite3_errmsg(m_db);
        return false;
    }
    try {
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=NORMAL");
        Exec("PRAGMA foreign_keys=ON");
        sqlite3_busy_timeout(m_db, 5000);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    sqlite3_wal_hook(m_db, &Db::OnWalCommit, this);  // replaces the automatic checkpoint
    // A connection that has read nothing yet does not know the file is in WAL mode.
    if (sqlite3_open_v2(file.c_str(), &m_copyDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(m_copyDb, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (error) *error = std::string("cannot open ") + file.string() + ": " + sqlite3_errmsg(m_copyDb);
        return false;
    }
    sqlite3_busy_timeout(m_copyDb, 5000);
    return true;
}

int Db::OnWalCommit(void* self, sqlite3*, const char*, int frames) {
    if (frames >= kCheckpointFrames) static_cast<Db*>(self)->m_checkpointDue.store(true);
    return SQLITE_OK;
}

void Db::Checkpoint() {
    // Passive: commits on the main connection go on meanwhile.
    sqlite3_wal_checkpoint_v2(m_copyDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    m_checkpointDue.store(false);
    auto lock = Lock();
    // Passive, with no writer in between (the lock is held): every frame no outside reader
    // still needs is copied, and the next commit starts the log from its beginning again.
    sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void Db::Exec(std::string_view sql) {
    auto lock = Lock();
    char* message = nullptr;
    std::string text(sql);
    if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string what = message ? message : "unknown error";
        sqlite3_free(message);
        throw std::runtime_error("sqlite: " + what);
    }
}

int Db::UserVersion() {
    auto lock = Lock();
    Statement s(m_db, "PRAGMA user_version");
    return s.Step() ? int(s.Int(0)) : 0;
}

void Db::SetUserVersion(int version) { Exec("PRAGMA user_version=" + std::to_string(version)); }

}  // namespace QvnBackend
