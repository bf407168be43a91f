#include "sdk/services/file/Avatar.hpp"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/File/AtomicFile.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "sdk/core/Results/TextForm.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/services/file/FileAnswers.hpp"

namespace Zel {
namespace {

namespace fs = std::filesystem;

void Log(const std::string& message) {
    if (auto* log = Utils::LogUtil::I()) log->Log(message, "Avatar");
}

bool SameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a.value_or("") == b.value_or("");
}

bool SetId(std::optional<std::string>& field, const std::optional<std::string>& value, bool enableSetNull) {
    if (!value && !enableSetNull) return false;
    if (SameText(field, value)) return false;
    field = value;
    return true;
}

void PutInt32(std::string& out, int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xff);
}
void PutInt64(std::string& out, int64_t value) {
    const auto u = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) out += static_cast<char>((u >> (8 * i)) & 0xff);
}
void PutBlock(std::string& out, std::string_view bytes) {
    if (bytes.empty()) return PutInt32(out, -1);
    PutInt32(out, static_cast<int32_t>(bytes.size()));
    out.append(bytes);
}

// Reads the record's fields in order; every length is checked against what is left.
struct Reader {
    std::string_view bytes;
    size_t at = 0;
    std::string error;

    bool Take(size_t n, std::string_view& out) {
        if (n > bytes.size() - at) {
            error = "Unable to read beyond the end of the stream.";
            return false;
        }
        out = bytes.substr(at, n);
        at += n;
        return true;
    }
    bool Int(int size, uint64_t& out) {
        std::string_view raw;
        if (!Take(static_cast<size_t>(size), raw)) return false;
        out = 0;
        for (int i = size - 1; i >= 0; --i)
            out = (out << 8) | static_cast<uint8_t>(raw[static_cast<size_t>(i)]);
        return true;
    }
    bool Int32(int32_t& out) {
        uint64_t u = 0;
        if (!Int(4, u)) return false;
        out = static_cast<int32_t>(static_cast<uint32_t>(u));
        return true;
    }
    bool Int64(int64_t& out) {
        uint64_t u = 0;
        if (!Int(8, u)) return false;
        out = static_cast<int64_t>(u);
        return true;
    }
    // A negative length is no bytes.
    bool Block(std::optional<std::string_view>& out) {
        int32_t length = 0;
        if (!Int32(length)) return false;
        if (length < 0) {
            out.reset();
            return true;
        }
        std::string_view raw;
        if (!Take(static_cast<size_t>(length), raw)) return false;
        out = raw;
        return true;
    }
    bool Text(std::optional<std::string>& out) {
        std::optional<std::string_view> raw;
        if (!Block(raw)) return false;
        out = std::string(raw.value_or(std::string_view()));
        return true;
    }
};

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

bool Avatar::SetAvatarId(const std::optional<std::string>& sysAvatarId, bool enableSetNull) {
    return SetId(avatarId, sysAvatarId, enableSetNull);
}
bool Avatar::SetAvatarFrameId(const std::optional<std::string>& sysAvatarFrameId, bool enableSetNull) {
    return SetId(avatarFrameId, sysAvatarFrameId, enableSetNull);
}
bool Avatar::SetCustomImageData(const Bytes& customData) {
    data = customData;
    return true;
}
Avatar& Avatar::UpdateCode(int newCode) {
    code = newCode;
    return *this;
}
bool Avatar::IsCanCache() const { return code == 200 || code == 403 || code == 404; }

std::string Avatar::ToString() const {
    return "{code=" + std::to_string(code) + ", url=" + url.value_or("") +
           ", avatarId=" + avatarId.value_or("") + ", avatarFrameId=" + avatarFrameId.value_or("") +
           ", dataLength=" + std::to_string(data ? static_cast<int64_t>(data->size()) : -1) +
           ", CacheExpiryTimeSec=" + std::to_string(CacheExpiryTimeSec) +
           ", Region=" + std::to_string(Region) + "}";
}

std::shared_ptr<Avatar> Avatars::GetAvatar(const std::string& region) const {
    if (IsBlank(region)) return nullptr;
    const auto it = m_items.find(region);
    return it == m_items.end() ? nullptr : it->second;
}
std::shared_ptr<Avatar> Avatars::GetAvatar(int region) const {
    return GetAvatar(std::string(region != 0 ? "cn" : "en"));
}

std::shared_ptr<Avatars> Avatars::CreateFromDict(const nlohmann::json* dic, const std::string& dictKey) {
    const nlohmann::json* map = nullptr;
    nlohmann::json parsed;
    if (dic && dic->is_object()) {
        if (IsBlank(dictKey)) {
            map = dic;
        } else if (const auto it = dic->find(dictKey); it != dic->end()) {
            if (it->is_object()) {
                map = &*it;
            } else if (it->is_string()) {
                parsed = FileAnswers::Parse(it->get<std::string>());
                if (parsed.is_object()) map = &parsed;
            }
        }
    }
    if (!map) {
        Log("Fail create avatars from dict while dictionary invalid.dictKey=" + dictKey +
            " dic=" + (dic ? FileAnswers::ValueForLog(*dic) : std::string()));
        return nullptr;
    }
    auto avatars = std::make_shared<Avatars>();
    for (const auto& [key, value] : map->items()) {
        if (!value.is_object()) continue;
        auto avatar = std::make_shared<Avatar>();
        const auto code = value.find("code");
        if (code != value.end() && code->is_number_integer()) {
            const auto wide = code->get<int64_t>();
            if (wide >= INT32_MIN && wide <= INT32_MAX) avatar->code = static_cast<int32_t>(wide);
        }
        const auto visit = value.find("visit_url");
        if (visit != value.end() && visit->is_string()) avatar->url = visit->get<std::string>();
        avatars->Set(key, std::move(avatar));
    }
    return avatars;
}

AvatarIOManager::AvatarIOManager() { m_buffer.reserve(ScratchSize); }

AvatarIOManager& AvatarIOManager::Instance() {
    static AvatarIOManager instance;
    return instance;
}

std::string AvatarIOManager::Encode(const Avatar& avatar) {
    std::string out;
    const auto text = [](const std::optional<std::string>& t) {
        return t ? std::string_view(*t) : std::string_view();
    };
    PutInt32(out, avatar.code);
    PutBlock(out, text(avatar.url));
    PutBlock(out, text(avatar.avatarId));
    PutBlock(out, text(avatar.avatarFrameId));
    PutBlock(out, avatar.data ? std::string_view(reinterpret_cast<const char*>(avatar.data->data()),
                                                 avatar.data->size())
                              : std::string_view());
    PutInt64(out, avatar.CacheExpiryTimeSec);
    PutInt32(out, avatar.Region);
    return out;
}

std::optional<Avatar> AvatarIOManager::Decode(std::string_view bytes, std::string* error) {
    Reader reader{bytes};
    Avatar avatar;
    std::optional<std::string_view> data;
    const bool ok = reader.Int32(avatar.code) && reader.Text(avatar.url) && reader.Text(avatar.avatarId) &&
                    reader.Text(avatar.avatarFrameId) && reader.Block(data) &&
                    reader.Int64(avatar.CacheExpiryTimeSec) && reader.Int32(avatar.Region);
    if (!ok) {
        if (error) *error = reader.error;
        return std::nullopt;
    }
    if (data) avatar.data = Avatar::Bytes(data->begin(), data->end());
    return avatar;
}

bool AvatarIOManager::WriteAvatarToFile(const std::string& path, const Avatar& avatar) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    const std::string failure = Engine::WriteFileAtomic(path, Encode(avatar));
    if (!failure.empty()) Log("AvatarIOManager WriteAvatarToFile Exception: " + failure);
    return fs::exists(path, ec);
}

std::shared_ptr<Avatar> AvatarIOManager::ReadAvatarFromFile(const std::string& path,
                                                            const std::string& characterId) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return nullptr;
    std::string error;
    std::optional<Avatar> avatar;
    std::ifstream in(path, std::ios::binary);
    const auto size = fs::file_size(path, ec);
    if (!in || ec || size > static_cast<uintmax_t>(INT32_MAX)) {
        error = in ? "the file cannot be sized" : "the file cannot be opened";
    } else {
        // The scratch buffer grows to the largest file read and is kept for the next one.
        m_buffer.resize(static_cast<size_t>(size));
        in.read(m_buffer.data(), static_cast<std::streamsize>(size));
        if (static_cast<uintmax_t>(in.gcount()) != size)
            error = "the file shrank while read";
        else
            avatar = Decode(std::string_view(m_buffer.data(), m_buffer.size()), &error);
    }
    if (avatar) return std::make_shared<Avatar>(std::move(*avatar));
    Log("AvatarIOManager ReadAvatarFromFile Exception: " + error);
    Log("To remove load invalid avatar cache.characterId=" + characterId);
    fs::remove(path, ec);
    return nullptr;
}

std::optional<int64_t> ParseHttpDate(std::string_view text) {
    // ddd, dd MMM yyyy HH:mm:ss GMT
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
        text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT")
        return std::nullopt;
    int weekday = -1;
    for (int i = 0; i < 7; ++i)
        if (text.substr(0, 3) == kDays[i]) weekday = i;
    unsigned month = 0;
    for (unsigned i = 0; i < 12; ++i)
        if (text.substr(8, 3) == kMonths[i]) month = i + 1;
    const auto num = [&](size_t at, size_t n) { return Engine::ParseStrictUInt32(text.substr(at, n)); };
    const auto day = num(5, 2), year = num(12, 4), hour = num(17, 2), minute = num(20, 2),
               second = num(23, 2);
    if (weekday < 0 || month == 0 || !day || !year || !hour || !minute || !second) return std::nullopt;
    static constexpr unsigned kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
    if (*day < 1 || *day > kMonthDays[month - 1] || (month == 2 && *day == 29 && !leap) || *year < 1 ||
        *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    const int64_t days = DaysFromCivil(*year, month, *day);
    // The day name must be the date's own.
    if (((days % 7 + 7 + 4) % 7) != weekday) return std::nullopt;
    return days * 86400 + *hour * 3600 + *minute * 60 + *second;
}

int64_t AvatarExpiryFromHeaders(const std::optional<std::string>& lastModified,
                                const std::optional<std::string>& cacheControl, int64_t def) {
    if (!lastModified || !cacheControl || IsBlank(*lastModified) || IsBlank(*cacheControl)) {
        Log("Fail parse expire duration from header while lastModified or cacheControl is null." +
            lastModified.value_or("") + " " + cacheControl.value_or(""));
        return def;
    }
    const auto modified = ParseHttpDate(*lastModified);
    std::string age = *cacheControl;
    for (size_t at; (at = age.find("max-age=")) != std::string::npos;) age.erase(at, 8);
    const auto maxAge = Engine::ParseStrictInt64(Trim(age));
    if (!modified || !maxAge) {
        Log("Exception while parse expire duration from header. lastModified=" + *lastModified + " " +
            *cacheControl +
            " e=" + (modified ? "cache-control is not a number" : "last-modified is not a date"));
        return def;
    }
    if (*modified < 0 || *maxAge < 0 || *maxAge > INT64_MAX - *modified) {
        Log("Fail parse expire duration from header while modifyTimeSeconds or maxCacheDuration is invalid." +
            std::to_string(*modified) + " " + std::to_string(*maxAge));
        return def;
    }
    return *modified + *maxAge;
}

}  // namespace Zel
