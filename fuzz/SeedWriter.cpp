// Writes the fuzz seeds that come from the project's own writers, plus small hand-made
// ones, into <corpus folder>/<target>/. Run it again when a format changes:
//   build/fuzz/fuzz/qvn-fuzz-seeds fuzz/corpus
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Application.hpp"
#include "engine/Bundle/BundleFormat.hpp"
#include "engine/Bundle/Zip.hpp"
#include "engine/BundleCache/BundleCache.hpp"
#include "engine/Log.hpp"
#include "engine/Prefs.hpp"
#include "network/Crypto/RsaPem.hpp"
#include "network/Helper/NetHelper.hpp"
#include "resources/Runtime/TextAssetExtractor.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/login/SdkUserTable.hpp"
#include "sdkhost/Statistics/BIRecords.hpp"

namespace {

namespace fs = std::filesystem;
// Set once by main, before the first Seed call, and read only there. A relative argument such as
// fuzz/corpus is therefore resolved against the working directory at each write.
fs::path g_root;

// Writes prefix then body, with nothing between or after, to <root>/<target>/<name>. The prefix
// "\x03" with sixteen filler bytes and "first frame" makes a file of 1 + 16 + 11 = 28 bytes. A
// prefix that is a zero byte has to come as std::string(1, '\0'): the literal "\0" would turn into
// an empty view and the byte would be lost.
void Seed(const std::string& target, const std::string& name, std::string_view prefix,
          std::string_view body) {
    fs::create_directories(g_root / target);
    // trunc replaces a seed of the same name from an earlier run. Renaming a seed here leaves the
    // file with the old name in the corpus.
    std::ofstream out(g_root / target / name, std::ios::binary | std::ios::trunc);
    out.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
}

// Copies by iterator range, so zero bytes inside binary data are kept.
std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Reads the file byte for byte. One that cannot be opened gives an empty string rather than an
// error, and a seed made from it would hold its prefix alone.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One active root with a component, and one inactive child without any, so a small seed still
// covers nesting, fields and the active flag.
Engine::ObjectTemplate SmallTemplate() {
    Engine::ObjectTemplate root;
    root.name = "Root";
    root.components.push_back({"Image", {{"sprite", "Assets/UI/icon.png"}, {"color", "1,1,1,1"}}});
    Engine::ObjectTemplate child;
    child.name = "Child";
    child.active = false;
    // push_back copies the child, so its fields have to be set before this line.
    root.children.push_back(child);
    return root;
}

Engine::BundleBuilder::TextureDef Texture(std::string name, int32_t side) {
    Engine::BundleBuilder::TextureDef t;
    t.name = std::move(name);
    t.width = t.height = side;
    // Four bytes a pixel, all of the same value: a side of 2 gives 2 * 2 * 4 = 16 bytes.
    t.data.assign(static_cast<size_t>(side * side * 4), 0x7F);
    return t;
}

// The bundle's archive entries, cut the way the load target reads them.
std::string Structured(const std::vector<uint8_t>& archive) {
    // The reader is used without a check, so the archive must be one that Open accepts; the caller
    // passes what Build has just returned.
    auto reader = Engine::Zip::Reader::Open(archive);
    std::string out;
    for (size_t i = 0; i < reader->EntryCount(); ++i) {
        // The separator goes between entries only: three entries A, B and C become A#~#B#~#C, with
        // none at either end.
        if (i > 0) out += "#~#";
        out += Text(reader->Read(i, 1u << 20));
    }
    return out;
}

// Fills four builders, each with other kinds of asset, then writes three seeds from each: the
// encoded index, the whole archive, and the archive's entries joined by Structured.
void Bundles() {
    std::vector<std::pair<std::string, Engine::BundleBuilder>> bundles;
    {
        Engine::BundleBuilder b("common.ab");
        b.AddText("Assets/Common/hello.txt", {'h', 'i'});
        b.AddData("Assets/Settings/Res.asset", "ResourceSettings", R"({"resRoot":"Assets/Res/"})");
        // The builder is moved into the list once it is filled, so every Add call has to come
        // before this line. The name given here starts the seed file names: "ui" becomes ui-index,
        // ui-archive and ui-entries.
        bundles.emplace_back("text", std::move(b));
    }
    {
        Engine::BundleBuilder b("ui.ab");
        b.AddTexture("Assets/UI/sheet.png", Texture("", 2), {{"a", {0, 0, 1, 1}, {0.5f, 0.5f}, ""}});
        b.AddSprite("Assets/UI/icon.png", Texture("", 2), {"icon", {0, 0, 2, 2}, {0.5f, 0.5f}, ""});
        b.AddAtlas("Assets/UI/Main.spriteatlas", {Texture("page0", 2)},
                   {{"ok", {0, 0, 1, 1}, {0.5f, 0.5f}, "page0"}, {"no", {1, 0, 1, 1}, {0, 0}, "page0"}});
        b.AddPrefab("Assets/UI/Panel.prefab", SmallTemplate());
        bundles.emplace_back("ui", std::move(b));
    }
    {
        Engine::BundleBuilder b("mat.ab");
        Engine::BundleBuilder::MaterialDef material;
        material.shader = "UI/Default";
        material.keywords = {"GLOW_ON"};
        material.floats = {{"_Glow", 0.5f}};
        material.colors = {{"_Color", Engine::Color{1, 0, 0, 1}}};
        material.vectors = {{"_Offset", Engine::Vector4{1, 2, 3, 4}}};
        material.textures = {{"_MainTex", Texture("", 2)}};
        b.AddMaterial("Assets/Mat/glow.mat", std::move(material));
        bundles.emplace_back("material", std::move(b));
    }
    {
        Engine::BundleBuilder b("scenes.ab");
        b.AddScene("Assets/Scenes/Main.unity", {SmallTemplate(), SmallTemplate()});
        bundles.emplace_back("scene", std::move(b));
    }
    for (auto& [name, builder] : bundles) {
        Seed("engine_BundleIndex", name + "-index", "",
             Text(Engine::BundleFormat::EncodeIndex(builder.Index())));
        std::vector<uint8_t> archive = builder.Build();
        // The same archive goes out twice under different first bytes: 0 before the packed bytes,
        // 1 before the entries joined as text.
        Seed("engine_BundleLoad", name + "-archive", std::string(1, '\0'), Text(archive));
        Seed("engine_BundleLoad", name + "-entries", "\x01", Structured(archive));
    }
    // A bare template and a bare scene go to the index target too, with no leading byte to tell
    // them from an index.
    Seed("engine_BundleIndex", "template", "",
         Text(Engine::BundleFormat::EncodeTemplateBytes(SmallTemplate())));
    Seed("engine_BundleIndex", "scene", "", Text(Engine::BundleFormat::EncodeSceneBytes({SmallTemplate()})));
}

// Saves real preferences through the engine and seeds the file that results. Apply has to run
// before the first Set call, as it points the data path into the scratch folder.
void PrefsFiles(const fs::path& scratch) {
    Engine::ApplicationSettings settings;
    settings.persistentDataPath = (scratch / "prefs").string();
    settings.temporaryCachePath = (scratch / "tmp").string();
    if (Engine::Application::Apply(settings)) std::abort();
    Engine::Prefs::SetString("Streaming_RetrieveTasks", "hotfix,AnyTime,Background|");
    // Line breaks in both the key and the value check that entry text is kept apart from the line
    // ends of the file itself.
    Engine::Prefs::SetString("multi\nline key", "value\nwith\nlines");
    Engine::Prefs::SetInt("LOCALIZATION_LANGUAGE_PLAYER_SETTING", 3);
    Engine::Prefs::SetFloat("volume", 0.75f);
    if (!Engine::Prefs::Save()) std::abort();
    std::string file = ReadFile(Engine::Prefs::FilePath());
    Seed("engine_PrefsFile", "saved", std::string(1, '\0'), file);
    // The framed form: entries only, the count in the first byte.
    size_t header = std::string_view("QVNPREFS 1\n").size();
    // The search runs from the back, so the same text inside a stored value does not end the cut
    // early. The header is 11 characters, so the slice starts at offset 11 and stops just before
    // the last "END ".
    size_t end = file.rfind("END ");
    // The \x04 equals the number of values set above, so adding or removing a Set call changes
    // what this byte has to be.
    Seed("engine_PrefsFile", "entries", "\x01\x04", file.substr(header, end - header));
}

void Handshakes() {
    std::string head;
    for (uint8_t b : Helper::NetHelper::ToBytes(16)) head += static_cast<char>(b);
    // The filler is 16 bytes, one whole AES block. The next seed has 7, which leaves the block
    // incomplete.
    Seed("network_Handshake", "aes-block", std::string(1, '\0'), head + std::string(16, '\x42'));
    Seed("network_Handshake", "aes-cut", "\x54", head + std::string(7, '\x42'));
    Seed("network_Handshake", "rsa-valid", "\x03", std::string(16, '\x11') + "first frame");
    Seed("network_Handshake", "rsa-junk", "\x01", head + std::string(16, '\x42'));
}

// Every key seed comes from one RSA object, so the XML and PEM forms describe the same key.
void Keys() {
    Qvn::Crypto::RSA rsa(512);
    const std::string publicXml = rsa.ToXML(true);
    const std::string pairXml = rsa.ToXML(false);
    // The XML is pasted into JSON strings without escaping, which relies on it holding no double
    // quote or backslash.
    Seed("network_TransportKeys", "settings", std::string(1, '\0'),
         "{\"DefaultRsaPub\": \"" + publicXml + "\", \"DefaultRsaKey\": \"" + pairXml +
             "\", \"ListenAddress\": \"127.0.0.1\"}");
    Seed("network_TransportKeys", "settings-empty", std::string(1, '\0'), R"({"ListenAddress": "::1"})");
    Seed("network_TransportKeys", "xml-pair", "\x01", pairXml);
    Seed("network_TransportKeys", "xml-public", "\x01", publicXml);
    Seed("network_TransportKeys", "pem-private", "\x02", rsa.ToPEM(false).ToPEM_PKCS1(false));
    Seed("network_TransportKeys", "pem-public", "\x02", rsa.ToPEM(false).ToPEM_PKCS8(true));
    Seed("network_TransportKeys", "xml-utility", "\x03", publicXml);
}

void Records(const fs::path& scratch) {
    Qvn::ResourceManagement::BundleHashes hashes;
    hashes.hashes = {{"config.ab", "0123456789abcdef0123456789abcdef"},
                     {"i18n.ab", "fedcba9876543210fedcba9876543210"}};
    Seed("resources_StoredRecords", "hashes", std::string(1, '\0'), hashes.Write());
    Qvn::ResourceManagement::BundleTextAssetExtractPatterns patterns;
    patterns.patterns = {{"config.ab", {".bytes", ".txt"}}, {"i18n.ab", {".bytes"}}};
    patterns.assets = {"Assets/Cfg/Items.bytes"};
    Seed("resources_StoredRecords", "patterns", "\x01", patterns.Write());
    fs::path info = scratch / "__info";
    // This writer puts its output in a file instead of returning it, so the record goes through
    // the scratch folder and is read back.
    Engine::BundleCache::WriteInfoFile(info, 177000000);
    Seed("resources_StoredRecords", "info", "\x02", ReadFile(info));
    Seed("resources_StoredRecords", "queue", "\x03",
         "hotfix,AnyTime,Background|ui,WifiAvailable,Immediately|");
}

// The SDK's files as its own writers leave them (user table, batch log store) and BI records
// as they are encoded for the retry file.
void SdkFiles(const fs::path& scratch) {
    // A second Apply with folders of its own, so the SDK files do not mix with the preferences
    // saved earlier.
    Engine::ApplicationSettings settings;
    settings.persistentDataPath = (scratch / "sdk").string();
    settings.temporaryCachePath = (scratch / "sdk-tmp").string();
    fs::create_directories(settings.persistentDataPath);
    if (Engine::Application::Apply(settings)) std::abort();

    Zel::SdkUserTable::ResetForTests();
    // Two users that differ in every field set: login types 3 and 4, ids user-0 and user-1, and
    // time stamps one apart.
    for (int i = 0; i < 2; ++i) {
        Zel::SDKAuthChannelUserInfo user;
        user.LoginType = 3 + i;
        user.UserId = "user-" + std::to_string(i);
        user.LoginTimeStamp = 1'700'000'000 + i;
        user.Token = "token-" + std::to_string(i);
        user.Email = "user" + std::to_string(i) + "@localhost";
        Zel::SdkUserTable::Ins().UpdateInfo(&user);
    }
    Seed("sdk_LoginUserTable", "two-users", "",
         ReadFile(settings.persistentDataPath + Zel::SdkUserTable::FileName));

    // A journal of two records over no snapshot, whole and cut inside its last line.
    auto& batch = Zel::UploadLogUtil::Instance();
    // The store is a shared instance, so it is reset before batch logging is switched on, which
    // leaves the two records below as its whole content.
    batch.ResetBatchLogForTests();
    fs::create_directories(fs::path(Zel::Utils::GlobalUtil::sLogInfoPath()).parent_path());
    batch.IsEnableBatchLog = true;
    batch.SaveBatchLog("login", "first", "default");
    batch.SaveBatchLog("pay", "second\nline", "default");
    if (batch.StoredBatchLogs().size() != 2) std::abort();  // waits for the store's worker
    batch.ResetBatchLogForTests();
    batch.IsEnableBatchLog = false;
    // Read after the reset, so this depends on the reset leaving the journal on disk.
    const std::string journal = ReadFile(Zel::UploadLogUtil::JournalPath());
    Seed("sdk_CollectorBatchStoreFiles", "journal", std::string(1, '\0'), journal);
    // Drops the last 40 bytes: a journal of 300 would keep 260. The last line has to be longer
    // than 40 bytes for the cut to fall inside it.
    Seed("sdk_CollectorBatchStoreFiles", "journal-cut", std::string(1, '\0'),
         journal.substr(0, journal.size() - 40));
    batch.ResetBatchLogForTests();

    // The first byte picks the kind, in the target's order.
    Qvn::Msg_Framework_bi_kinesis_pb_client::Initlize();
    Qvn::UserClick click;
    click.Sid = 42;
    click.GameCd = 7;
    click.UserId = "u1";
    click.CreatedAt = 1'700'000'000'000;
    click.SessionId = "s1";
    click.EventId = "e1";
    click.ControlId = "button_ok";
    click.FromPageId = "main";
    click.ToPageId = "shop";
    click.JsonAttrs.InsertOrAssign("k", "v");
    click.BusinessName = "demo";
    std::string bytes;
    click.Encode(bytes);
    Seed("sdkhost_BIRecords", "UserClick", std::string(1, '\0'), bytes);
    Qvn::InGameMail mail;
    mail.Sid = 42;
    mail.MailId = "m1";
    mail.MailSubject = "Welcome";
    mail.RewardList.InsertOrAssign("gold", "100");
    mail.Content = "hello";
    // The buffer is shared by the three records and cleared before each reuse, so a seed holds one
    // record whether Encode appends or replaces.
    bytes.clear();
    mail.Encode(bytes);
    // The kinds used here are 0, 9 and, below, 11. If the target's order changes, these bytes have
    // to change with it, or the record is decoded as another kind.
    Seed("sdkhost_BIRecords", "InGameMail", "\x09", bytes);
    Qvn::ClientFps fps;
    fps.GameQuality = "high";
    fps.Stage = "battle";
    fps.SinceStartup = 12.5f;
    fps.FpsArr = {60, 59, 30, -1};
    fps.FpsArrDuration = 4;
    bytes.clear();
    fps.Encode(bytes);
    Seed("sdkhost_BIRecords", "ClientFps", "\x0b", bytes);
}

void HandMade() {
    // Bytes 5 to 9 inclusive are 5 bytes, which agrees with Content-Length, and the second prefix
    // byte equals the start of the range.
    Seed("resources_HttpHeaders", "partial", "\x01\x05",
         "Content-Range: bytes 5-9/10\nContent-Length: 5\nETag: \"abc\"\nLast-Modified: Sun, 27 Dec 2026 "
         "10:00:00 GMT\n");
    // The explicit length 2 keeps both zero bytes; without it the string would be empty.
    Seed("resources_HttpHeaders", "whole", std::string("\x00\x00", 2),
         "Content-Length: 10\nETag: W/\"weak\"\n");
    // The length is the largest unsigned 64-bit value, so adding the offset 5 in 64 bits would
    // wrap round to 4.
    Seed("resources_HttpHeaders", "length-overflow", "\x01\x05",
         "Content-Range: bytes 5-9/10\nContent-Length: 18446744073709551615\n");
    // The star form carries no range, only the total of 10, which the second prefix byte (\x0a)
    // repeats.
    Seed("resources_HttpHeaders", "unsatisfiable", std::string("\x02\x0a", 2), "Content-Range: bytes */10\n");

    Seed("core_LocalizationText", "typed-lc", std::string(1, '\0'),
         R"({"typ":"lc","txt":"LC_HELLO","args":[{"typ":"int","val":1234567},{"typ":"plain","txt":"x"}]})");
    Seed("core_LocalizationText", "typed-float", std::string(1, '\0'),
         R"({"typ":"float","val":3.25,"precision":2})");
    Seed("core_LocalizationText", "typed-unit", std::string(1, '\0'),
         R"({"typ":"int_unit","val":98765432,"precision":1})");
    // Mixes the line ends \r\n, \n and a lone final \r, and leaves one cell empty.
    Seed("core_LocalizationText", "stream-tsv", "\x02",
         "\xEF\xBB\xBFkey\ten\tde\r\nLC_A\tHello\tHallo\nLC_B\t\tx\r");
    // The last row has a bare \n inside an unquoted cell, while the rows themselves end in \r\n.
    Seed("core_LocalizationText", "text-csv", "\x07", "key,en\r\nLC_A,Hello\r\nLC_B,line\nbreak\r\n");

    // A type name, a zero byte, then the value: 7 + 1 + 10 = 18 bytes. The length is given so that
    // the zero does not end the string, and the literal is split because "\01" in one piece would
    // be read as a single octal escape. Editing the text means counting again.
    Seed("core_MixedValues", "vector3", "",
         std::string("vector3\0"
                     "1.5,-2,3e2",
                     18));
    Seed("core_MixedValues", "vector3-array", "",
         std::string("vector3_array\0"
                     "1,2,3;4,5,6",
                     25));
    Seed("core_MixedValues", "colour", "",
         std::string("color_rgba255\0"
                     "255,128,0,255",
                     27));
    // This seed and the next have no type name and no zero byte, only the bare value.
    Seed("core_MixedValues", "version", "", "1.20.3");
    Seed("core_MixedValues", "plain", "", "12;-7;0");

    static const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0,
                                  13,   'I', 'H', 'D', 'R',  0,    0,    1,    0, 0, 0,
                                  0x80, 0,   8,   6,   0,    0,    0,    0,    0, 0};
    static const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0,    4, 'J', 'F',  0xFF, 0xC0, 0,   11,
                                   8,    0,    0x40, 0,    0x20, 3, 1,   0x22, 0,    0xFF, 0xD9};
    // The size comes from sizeof because the array contains zero bytes, at which a view built from
    // the pointer alone would stop.
    Seed("resources_WebImage", "png", "", std::string_view(reinterpret_cast<const char*>(png), sizeof png));
    Seed("resources_WebImage", "jpeg", "",
         std::string_view(reinterpret_cast<const char*>(jpeg), sizeof jpeg));

    // Eight columns in each line. The second data row has negative numbers, empty text and list
    // cells, and 1e300, which fits a double but not a float.
    Seed("apps_TableTsv", "config", std::string(1, '\0'),
         "S_INT_id\tSTR_name\tINT64_price\tFLT_weight\tDBL_rate\tBOOL_enabled\tARR_STR_tags\tARR_INT_costs\n"
         "1\tSword\t300\t2.5\t0.125\ttrue\tweapon,iron\t10,-1\n-5\t\t-9\t-0.5\t1e300\t0\t\t\n");
    // The doubled backslash writes a backslash and an n into the cell, not a line break, so the
    // row stays on one line. The last row leaves its final cell empty.
    Seed("apps_TableTsv", "text", "\x01",
         "key\ten\tde\nLC_HELLO\tHello\\nthere\tHallo\nLC_EN_ONLY\tonly\t\n");

    // One small document with six asset types (text, data, sprite, atlas, prefab, scene), a
    // dependency on a bundle listed before it, and an atlas sprite that names its texture page.
    Seed("apps_ContentJson", "content.json", "", R"({
  "platform": "android",
  "sources": [{
    "name": "Main", "version": "1", "updateType": 2, "inPackage": true,
    "bundles": [
      {"name": "common.ab", "inPack": true, "groups": "boot", "assets": [
        {"path": "Assets/Common/hello.txt", "type": "text", "file": "a.txt"},
        {"path": "Assets/Common/raw.bytes", "type": "text", "file": "b.bytes"},
        {"path": "Assets/Common/Res.asset", "type": "data", "class": "ResourceSettings", "json": {"resRoot": "Assets/"}}]},
      {"name": "ui.ab", "dependencies": ["common.ab"], "assets": [
        {"path": "Assets/UI/icon.png", "type": "sprite", "width": 2, "height": 2, "fill": [255, 0, 0, 255], "rect": [0, 0, 2, 2]},
        {"path": "Assets/UI/Main.spriteatlas", "type": "atlas",
         "textures": [{"name": "page0", "width": 2, "height": 2}],
         "sprites": [{"name": "ok", "texture": "page0", "rect": [0, 0, 1, 1], "path": "Assets/UI/Main/ok.png"}]},
        {"path": "Assets/UI/Panel.prefab", "type": "prefab",
         "template": {"name": "Panel", "components": [{"type": "Image", "fields": {"alpha": 1}}], "children": [{"name": "c"}]}}]},
      {"name": "scenes.ab", "assets": [
        {"path": "Assets/Scenes/Main.unity", "type": "scene", "roots": [{"name": "Root", "active": false}]}]}
    ]
  }]
})");
}

}  // namespace

// Returns 2 on a wrong argument count, before any file is touched. The root and the scratch folder
// have to be set up before the writers run.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: qvn-fuzz-seeds CORPUS_FOLDER\n";
        return 2;
    }
    Engine::Log::SetConsole(false);
    g_root = argv[1];
    // The process id in the name keeps two runs at the same time out of each other's files.
    fs::path scratch = fs::temp_directory_path() / ("qvn-fuzz-seeds-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    Bundles();
    PrefsFiles(scratch);
    Handshakes();
    Keys();
    Records(scratch);
    SdkFiles(scratch);
    HandMade();
    // Reached only when every writer returns: a std::abort in one of them ends the process at once
    // and leaves the scratch folder behind.
    fs::remove_all(scratch);
    return 0;
}
