#include "engine/Prefs.hpp"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <variant>

#include "engine/Application.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Hex.hpp"

namespace Engine {
namespace fs = std::filesystem;

namespace {

using Value = std::variant<int, float, std::string>;
using Table = std::map<std::string, Value, std::less<>>;

constexpr std::string_view kHeader = "QVNPREFS 1\n";
// Temporary files of earlier versions were "<file>.tmp.<pid>.<n>".
constexpr std::string_view kLegacyTempMarker = ".tmp.";

struct Store {
    std::mutex mutex;
    bool loaded = false;
    bool dirty = false;
    std::string path;  // file the table belongs to
    Table table;
};

Store& GetStore() {
    static Store* store = new Store();  // may be used by threads still running at exit
    return *store;
}

std::uint64_t Fnv1a(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a 64 offset basis
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string Hex16(std::uint64_t value) { return Hex::Number(value, Hex::Case::Lower, 16); }

std::string FloatText(float value) {
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

std::string Serialize(const Table& table) {
    std::string out(kHeader);
    for (const auto& [key, value] : table) {
        char type;
        std::string text;
        if (auto* i = std::get_if<int>(&value)) {
            type = 'i';
            text = std::to_string(*i);
        } else if (auto* f = std::get_if<float>(&value)) {
            type = 'f';
            text = FloatText(*f);
        } else {
            type = 's';
            text = std::get<std::string>(value);
        }
        out += type;
        out += ' ' + std::to_string(key.size()) + ' ' + std::to_string(text.size()) + '\n';
        out += key;
        out += '\n';
        out += text;
        out += '\n';
    }
    out += "END " + std::to_string(table.size()) + ' ' + Hex16(Fnv1a(out)) + '\n';
    return out;
}

// A cursor over the file's bytes; every read is bounded by what remains.
struct Reader {
    std::string_view data;
    size_t pos = 0;

    std::optional<std::string_view> Line() {
        size_t end = data.find('\n', pos);
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view line = data.substr(pos, end - pos);
        pos = end + 1;
        return line;
    }
    std::optional<std::string_view> Bytes(size_t count) {
        if (count >= data.size() - pos || data[pos + count] != '\n') return std::nullopt;
        std::string_view bytes = data.substr(pos, count);
        pos += count + 1;
        return bytes;
    }
};

template <class T>
bool ParseNumber(std::string_view text, T& out) {
    if (text.empty()) return false;
    auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// "<t> <key bytes> <value bytes>"
bool ParseEntryLine(std::string_view line, char& type, size_t& keySize, size_t& valueSize) {
    if (line.size() < 5 || line[1] != ' ') return false;
    type = line[0];
    std::string_view rest = line.substr(2);
    size_t space = rest.find(' ');
    if (space == std::string_view::npos) return false;
    return ParseNumber(rest.substr(0, space), keySize) && ParseNumber(rest.substr(space + 1), valueSize);
}

std::optional<Table> Parse(std::string_view data) {
    if (data.substr(0, kHeader.size()) != kHeader) return std::nullopt;
    Reader reader{data, kHeader.size()};
    Table table;
    while (true) {
        size_t lineStart = reader.pos;
        auto line = reader.Line();
        if (!line) return std::nullopt;
        if (line->substr(0, 4) == "END ") {
            std::string_view rest = line->substr(4);
            size_t space = rest.find(' ');
            size_t count = 0;
            if (space == std::string_view::npos || !ParseNumber(rest.substr(0, space), count))
                return std::nullopt;
            if (count != table.size() || rest.substr(space + 1) != Hex16(Fnv1a(data.substr(0, lineStart))))
                return std::nullopt;
            if (reader.pos != data.size()) return std::nullopt;
            return table;
        }
        char type = 0;
        size_t keySize = 0, valueSize = 0;
        if (!ParseEntryLine(*line, type, keySize, valueSize)) return std::nullopt;
        auto key = reader.Bytes(keySize);
        if (!key) return std::nullopt;
        auto text = reader.Bytes(valueSize);
        if (!text) return std::nullopt;
        Value value;
        if (type == 'i') {
            int i = 0;
            if (!ParseNumber(*text, i)) return std::nullopt;
            value = i;
        } else if (type == 'f') {
            float f = 0;
            if (!ParseNumber(*text, f)) return std::nullopt;
            value = f;
        } else if (type == 's') {
            value = std::string(*text);
        } else {
            return std::nullopt;
        }
        if (!table.emplace(std::string(*key), std::move(value)).second) return std::nullopt;
    }
}

std::string CurrentFilePath() {
    return Application::PersistentDataPath() + "/" + std::string(Prefs::kFileName);
}

void RemoveStaleTemporaries(const std::string& path) {
    fs::path file(path);
    std::error_code ec;
    const std::string legacy = file.filename().string() + std::string(kLegacyTempMarker);
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Only this file's temporaries: other writers share the folder.
        if (name.rfind(legacy, 0) == 0 || IsAtomicTempNameOf(name, file)) fs::remove(it->path(), ec);
    }
}

// Makes sure the table belongs to the current folder's file. Returns a warning to log
// (after the lock is released) when the file was damaged.
std::string EnsureLoaded(Store& store) {
    std::string path = CurrentFilePath();
    if (store.loaded && store.path == path) return {};
    store.loaded = true;
    store.dirty = false;
    store.path = path;
    store.table.clear();
    RemoveStaleTemporaries(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};  // no preferences yet
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return "Prefs: cannot read \"" + path + "\"; starting with no preferences";
    auto table = Parse(buffer.str());
    if (!table) return "Prefs: \"" + path + "\" is damaged; starting with no preferences";
    store.table = std::move(*table);
    return {};
}

template <class F>
auto WithStore(F action) {
    Store& store = GetStore();
    std::string warning;
    auto run = [&] {
        std::lock_guard lock(store.mutex);
        warning = EnsureLoaded(store);
        return action(store);
    };
    if constexpr (std::is_void_v<decltype(action(store))>) {
        run();
        if (!warning.empty()) Log::Warning(warning);
    } else {
        auto result = run();
        if (!warning.empty()) Log::Warning(warning);
        return result;
    }
}

template <class T>
T GetTyped(std::string_view key, T defaultValue) {
    return WithStore([&](Store& store) {
        auto it = store.table.find(key);
        if (it == store.table.end()) return defaultValue;
        auto* value = std::get_if<T>(&it->second);
        return value ? *value : defaultValue;
    });
}

void SetValue(std::string_view key, Value value) {
    WithStore([&](Store& store) {
        auto it = store.table.find(key);
        if (it == store.table.end()) {
            store.table.emplace(std::string(key), std::move(value));
        } else if (it->second == value) {
            return;
        } else {
            it->second = std::move(value);
        }
        store.dirty = true;
    });
}

}  // namespace

int Prefs::GetInt(std::string_view key, int defaultValue) { return GetTyped<int>(key, defaultValue); }
float Prefs::GetFloat(std::string_view key, float defaultValue) { return GetTyped<float>(key, defaultValue); }
std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    return GetTyped<std::string>(key, std::string(defaultValue));
}

void Prefs::SetInt(std::string_view key, int value) { SetValue(key, value); }
void Prefs::SetFloat(std::string_view key, float value) { SetValue(key, value); }
void Prefs::SetString(std::string_view key, std::string_view value) { SetValue(key, std::string(value)); }

bool Prefs::HasKey(std::string_view key) {
    return WithStore([&](Store& store) { return store.table.find(key) != store.table.end(); });
}

void Prefs::DeleteKey(std::string_view key) {
    WithStore([&](Store& store) {
        auto it = store.table.find(key);
        if (it == store.table.end()) return;
        store.table.erase(it);
        store.dirty = true;
    });
}

void Prefs::DeleteAll() {
    WithStore([&](Store& store) {
        if (store.table.empty()) return;
        store.table.clear();
        store.dirty = true;
    });
}

bool Prefs::Save() {
    std::string why;
    return Save(why);
}

bool Prefs::Save(std::string& why) {
    std::string failure = WithStore([&](Store& store) -> std::string {
        if (!store.dirty) return {};
        AtomicWriteOptions options;
        options.mode = 0600;
        options.createFolders = true;
        std::string error = WriteFileAtomic(store.path, Serialize(store.table), options);
        if (error.empty()) store.dirty = false;
        return error;
    });
    if (!failure.empty()) Log::Error("Prefs: " + failure);
    why = std::move(failure);
    return why.empty();
}

void Prefs::Reload() {
    Store& store = GetStore();
    std::lock_guard lock(store.mutex);
    store.loaded = false;
    store.dirty = false;
    store.table.clear();
}

std::string Prefs::FilePath() { return CurrentFilePath(); }

}  // namespace Engine
