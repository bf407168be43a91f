// The SDK's self-update against nginx (object storage) and the local back end: packages
// made with zip, md5sum and openssl, the tiny update module of module/ as the assembly.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "../BackendPeer.hpp"
#include "../SdkTestSupport.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "sdk/core/HotUpdate/HotUpdateLoader.hpp"
#include "sdk/core/HotUpdate/UpdatePackage.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "support/Nginx.hpp"

namespace {

namespace fs = std::filesystem;
using Zel::HotUpdate::HotUpdateLoader;
using Zel::HotUpdate::HotUpdateResVersionManager;

// Runs a program and returns what it wrote to standard output. An exit code other than 0 records a
// test failure and gives an empty string; a program that cannot be started gives an empty string
// only. Calls share run.out and run.err in dir, so two with the same dir must not overlap.
std::string RunTool(const std::vector<std::string>& argv, const fs::path& dir) {
    QvnTest::ChildProcess p;
    if (!p.Start(argv, dir / "run.out", dir / "run.err")) return "";
    if (p.Wait(std::chrono::seconds(60)) != 0) {
        ADD_FAILURE() << argv[0] << " failed: " << QvnTest::ReadFile(dir / "run.err");
        return "";
    }
    return QvnTest::ReadFile(dir / "run.out");
}

// Packages, keys and the object-storage server, made once for the suite.
struct Fixtures {
    // Declared first so that it is destroyed last: the server further down serves files from this
    // directory.
    QvnTest::TempDir dir{"zelhot"};
    std::string publicKey, otherPublicKey;
    std::map<std::string, std::string> md5;  // package -> md5sum
    QvnTest::NginxServer nginx;
    std::string error;

    // Builds everything in a fixed order: keys, signature, packages, then the server's locations
    // from the finished digests. False leaves the reason in error, and the suite is then skipped
    // rather than failed.
    bool Make() {
        const std::string openssl = QvnTest::FindProgram("openssl"), zip = QvnTest::FindProgram("zip"),
                          md5sum = QvnTest::FindProgram("md5sum"), sh = QvnTest::FindProgram("sh");
        if (openssl.empty() || zip.empty() || md5sum.empty() || sh.empty() ||
            QvnTest::NginxServer::Binary().empty()) {
            error = "openssl, zip, md5sum or nginx missing";
            return false;
        }
        const fs::path d = dir.Path();
        const fs::path work = d / "work";
        fs::create_directories(work / "lib");
        fs::create_directories(d / "www");
        // Two key pairs are made. The first signs the good packages; the second serves for a
        // signature that must be refused and as a public key that does not match.
        RunTool({openssl, "genpkey", "-algorithm", "ed25519", "-out", (d / "key.pem").string()}, d);
        RunTool(
            {openssl, "pkey", "-in", (d / "key.pem").string(), "-pubout", "-out", (d / "pub.pem").string()},
            d);
        RunTool({openssl, "genpkey", "-algorithm", "ed25519", "-out", (d / "other.pem").string()}, d);
        RunTool({openssl, "pkey", "-in", (d / "other.pem").string(), "-pubout", "-out",
                 (d / "otherpub.pem").string()},
                d);
        publicKey = QvnTest::ReadFile(d / "pub.pem");
        otherPublicKey = QvnTest::ReadFile(d / "otherpub.pem");
        fs::copy_file(QVN_TEST_UPDATE_MODULE, work / "ZEL.HotUpdate.dll");
        // The same module again in a subfolder, for the package whose assembly does not lie at the
        // top of the archive.
        fs::copy_file(QVN_TEST_UPDATE_MODULE, work / "lib" / "ZEL.HotUpdate.dll");
        QvnTest::WriteFile(work / "other.bin", "not the assembly");
        // Ed25519 signs the message itself and not a digest made beforehand, so openssl needs
        // -rawin here.
        auto sign = [&](const std::string& key, const fs::path& in, const fs::path& out) {
            RunTool({openssl, "pkeyutl", "-sign", "-rawin", "-inkey", key, "-in", in.string(), "-out",
                     out.string()},
                    d);
        };
        sign((d / "key.pem").string(), work / "ZEL.HotUpdate.dll", work / "ZEL.HotUpdate.sig");
        // The cd keeps the directory of the test out of the names in the archive. The list of
        // files is left unquoted so that the shell splits it into separate arguments.
        const auto pack = [&](const std::string& name, const std::string& files) {
            RunTool(
                {sh, "-c",
                 "cd '" + work.string() + "' && zip -q -X '" + (d / "www" / name).string() + "' " + files},
                d);
            // md5sum prints the digest, then the file name; the first 32 characters are the
            // digest.
            md5[name] = RunTool({md5sum, (d / "www" / name).string()}, d).substr(0, 32);
        };
        pack("good.zip", "ZEL.HotUpdate.dll ZEL.HotUpdate.sig");
        // The assembly lies under lib while its signature stays at the top, so the loader must
        // find the assembly by its file name.
        pack("sub.zip", "other.bin lib/ZEL.HotUpdate.dll ZEL.HotUpdate.sig");
        pack("nodll.zip", "other.bin ZEL.HotUpdate.sig");
        pack("nosig.zip", "ZEL.HotUpdate.dll");
        // Overwrites the signature file with one made by the other key. Packages that need the
        // good signature must be packed above this line.
        sign((d / "other.pem").string(), work / "ZEL.HotUpdate.dll", work / "ZEL.HotUpdate.sig");
        pack("badsig.zip", "ZEL.HotUpdate.dll ZEL.HotUpdate.sig");
        QvnTest::WriteFile(d / "www" / "notzip.zip", "not a ZIP archive");
        // The digest is the right one for this file, so the download passes the MD5 check and
        // fails only when the archive is read.
        md5["notzip.zip"] = RunTool({md5sum, (d / "www" / "notzip.zip").string()}, d).substr(0, 32);

        std::string locations;
        // Adds an exact nginx location that points at a packed file, so that one package can be
        // served under several prefixes that differ only in their headers.
        auto at = [&](const std::string& prefix, const std::string& name, const std::string& headers) {
            locations += "location = /" + prefix + "/" + name + " { alias " + (d / "www" / name).string() +
                         "; " + headers + " }\n";
        };
        // Runs over the finished map, so it has to follow every pack call and the entry for
        // notzip.zip.
        for (const auto& [name, sum] : md5) at("amz", name, "add_header x-amz-meta-md5 " + sum + ";");
        at("oss", "good.zip", "add_header x-oss-meta-md5 " + md5["good.zip"] + ";");
        // Here the amz digest is right and the oss one wrong; wrongamz has them the other way
        // round. The first is accepted and the second refused, which shows that the amz header
        // decides when both are present.
        at("both", "good.zip",
           "add_header x-amz-meta-md5 " + md5["good.zip"] +
               "; add_header x-oss-meta-md5 0123456789abcdef0123456789abcdef;");
        at("wrongamz", "good.zip",
           "add_header x-amz-meta-md5 0123456789abcdef0123456789abcdef; add_header x-oss-meta-md5 " +
               md5["good.zip"] + ";");
        // The same digest in capital letters. It must be refused, since the comparison respects
        // case.
        std::string upper = md5["good.zip"];
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        at("upper", "good.zip", "add_header x-amz-meta-md5 " + upper + ";");
        at("none", "good.zip", "");
        // Answers the version check with the key in lower case, which the test of the query relies
        // on.
        locations +=
            "location /name/sdkhotupdate { default_type application/json; return 200 '{\"version\":\"1\"}'; "
            "}\n";
        locations += "location /missing/ { return 404; }\n";
        QvnTest::NginxConfig config;
        config.root = d / "www";
        config.locations = locations;
        return nginx.Start(config, d / "nginx", &error);
    }
};

class SelfUpdate : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Making keys and packages and starting nginx is slow, so it is done once. A failed Make
        // stores its reason in s_skip, and SetUp then skips each test with it.
        s_fixtures = new Fixtures();
        if (!s_fixtures->Make()) s_skip = s_fixtures->error;
    }
    static void TearDownTestSuite() {
        delete s_fixtures;
        s_fixtures = nullptr;
    }
    void SetUp() override {
        if (!s_skip.empty()) GTEST_SKIP() << s_skip;
        // The bridge, the loader and the switches are shared by the whole process, so what an
        // earlier test left there has to go before the key is set.
        Engine::JavaBridge::Clear();
        Zel::Utils::LogUtil::SetInternalLogEnable(true);
        HotUpdateLoader::Instance().ResetForTests();
        Zel::ZelSwitch::ResetForTests();
        UseKey(s_fixtures->publicKey);
    }
    void TearDown() override {
        // A start-up's own load may still wait for the main thread to run its entry.
        for (int i = 0; i < 20; ++i) {
            Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Zel::V3SDKManager::Instance().ISDKManager.reset();
        HotUpdateLoader::Instance().ResetForTests();
        Zel::ZelSwitch::ResetForTests();
    }
    static void UseKey(const std::string& key, const std::string& caFile = {}) {
        // Starts from default values, so each call also undoes every other setting. A test that
        // needs a CA file must pass it again, and a size cap set earlier is gone.
        Zel::SdkSettings::Values values;
        values.hotUpdatePublicKey = key;
        values.caFile = caFile;
        ASSERT_FALSE(Zel::SdkSettings::Set(values));
    }
    // Feeds the switch in as the server would, as text in a dictionary, after clearing the earlier
    // state.
    static void SwitchHotUpdate(bool on) {
        Zel::ZelSwitch::ResetForTests();
        Zel::ObjectMap dict;
        dict.InsertOrAssign(Zel::ZelSwitch::Key_HotUpdate, Zel::Object(on ? "true" : "false"));
        Zel::ZelSwitch::UpdateSwitchFromServer(&dict);
    }
    static std::string Url(const std::string& path) { return s_fixtures->nginx.BaseUrl() + path; }
    fs::path Stored() const { return scope.Data() / "zel" / "hotupdate" / HotUpdateLoader::AssemblyFileName; }
    // Waits up to 60 seconds for a load or download. A plain get() would block for ever where the
    // work needs the main thread, because only FixedUpdate runs the entry; the 5 ms wait sets the
    // pace of the loop.
    bool Wait(const std::shared_future<bool>& answer) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
            Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();  // the entry runs on the main thread
            if (std::chrono::steady_clock::now() > until) return false;
        }
        return answer.get();
    }

    ZelTest::SdkScope scope;
    Engine::Loop loop;
    Engine::LogCapture console;
    static inline Fixtures* s_fixtures = nullptr;
    static inline std::string s_skip;
};

TEST_F(SelfUpdate, PackagesAreTakenOnlyWithTheirDigestHeaderAndSignature) {
    // One download: the path on the server, whether the package must end up stored, and the start
    // of the log line that tells which check decided.
    struct Row {
        std::string path;
        bool stored;
        std::string line;
    };
    // The log line matters as much as the result, since several rows fail for different reasons.
    // For example, notzip.zip passes the digest check and fails as an archive, while badsig.zip
    // passes both and fails at the signature.
    const Row rows[] = {
        {"/amz/good.zip", true, "HotUpdateLoader Update downloaded successfully: "},
        {"/oss/good.zip", true, "HotUpdateLoader Update downloaded successfully: "},
        {"/both/good.zip", true, "HotUpdateLoader Update downloaded successfully: "},
        {"/wrongamz/good.zip", false,
         "HotUpdateLoader MD5 mismatch. Expected: 0123456789abcdef0123456789abcdef"},
        {"/upper/good.zip", false, "HotUpdateLoader MD5 mismatch. Expected: "},
        {"/none/good.zip", false, "HotUpdateLoader MD5 header not found in response"},
        {"/amz/sub.zip", true, "HotUpdateLoader Update downloaded successfully: "},
        {"/amz/nodll.zip", false, "HotUpdateLoader No files found in the ZIP archive"},
        {"/amz/notzip.zip", false,
         "HotUpdateLoader Error downloading update: the package is no ZIP archive: "},
        {"/amz/nosig.zip", false, "HotUpdateLoader signature check failed: the package is not stored."},
        {"/amz/badsig.zip", false, "HotUpdateLoader signature check failed: the package is not stored."},
        {"/missing/good.zip", false, "HotUpdateLoader Download failed. Status code: NotFound"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        // Removes what the row before stored, so that the existence checks speak for this row
        // alone.
        fs::remove_all(scope.Data() / "zel" / "hotupdate");
        console.Clear();
        EXPECT_EQ(HotUpdateLoader::Instance().DownloadUpdate(Url(row.path), "1.0.7"), row.stored);
        EXPECT_TRUE(console.Contains(row.line));
        EXPECT_EQ(fs::exists(Stored()), row.stored);
        // The version file must follow the assembly. If it were written for a refused package, the
        // next check would find nothing to update.
        EXPECT_EQ(fs::exists(HotUpdateResVersionManager::VersionFilePath()), row.stored);
        if (row.stored) {
            EXPECT_EQ(QvnTest::ReadFile(Stored()), QvnTest::ReadFile(QVN_TEST_UPDATE_MODULE));
            // Only the version is recorded; the two addresses are written as null.
            EXPECT_EQ(QvnTest::ReadFile(HotUpdateResVersionManager::VersionFilePath()),
                      R"({"Version":"1.0.7","DownloadUrlEn":null,"DownloadUrlCn":null})");
        }
    }

    // A package larger than the cap is refused before it is stored.
    Zel::SdkSettings::Values small;
    // Set replaces all values, so the key is given again; without it the refusal would come from
    // the missing key and not from the cap of 1024 bytes.
    small.hotUpdatePublicKey = s_fixtures->publicKey;
    small.hotUpdateMaxBytes = 1024;
    ASSERT_FALSE(Zel::SdkSettings::Set(small));
    fs::remove_all(scope.Data() / "zel" / "hotupdate");
    EXPECT_FALSE(HotUpdateLoader::Instance().DownloadUpdate(Url("/amz/good.zip"), "1.0.7"));
    EXPECT_FALSE(fs::exists(Stored()));

    // Without a key nothing is downloaded.
    UseKey("");
    // UseKey has also put the size cap back to its default, so the missing key is the only cause
    // left for the refusal.
    console.Clear();
    EXPECT_FALSE(HotUpdateLoader::Instance().DownloadUpdate(Url("/amz/good.zip"), "1.0.7"));
    EXPECT_TRUE(console.Contains("HotUpdateLoader no update key configured: nothing is downloaded."));
    // Set returns an error for this text, which has the PEM frame but no key inside; the error
    // counts as true here.
    EXPECT_TRUE(Zel::SdkSettings::Set([] {
        Zel::SdkSettings::Values bad;
        bad.hotUpdatePublicKey = "-----BEGIN PUBLIC KEY-----\nnot a key\n-----END PUBLIC KEY-----\n";
        return bad;
    }()))
        << "a bad key is refused when set";
}

// Follows one stored update through several starts. Each load checks the signature anew, so a
// changed key or file is noticed even though the download was accepted.
TEST_F(SelfUpdate, StoredUpdateLoadsAtTheNextStartAndIsCheckedEveryTime) {
    // Nothing stored, no origin loader: the built-in code runs.
    EXPECT_FALSE(Wait(HotUpdateLoader::Instance().LoadLocalDll()));
    EXPECT_TRUE(console.Contains("HotUpdateLoader Local load. OriginLoader is null."));

    // The download only stores the update; the manager appears after the separate load below.
    ASSERT_TRUE(HotUpdateLoader::Instance().DownloadUpdate(Url("/amz/good.zip"), "1.0.7"));
    EXPECT_EQ(Zel::V3SDKManager::Instance().ISDKManager, nullptr)
        << "a download takes effect at the next start";
    ASSERT_TRUE(Wait(HotUpdateLoader::Instance().LoadLocalDll()));
    ASSERT_NE(Zel::V3SDKManager::Instance().ISDKManager, nullptr) << "the entry installed its manager";
    // The switch is asked on each call, not at load time. With the manager installed, off gives
    // the built-in version and on gives the module's 9.9.9-test.
    SwitchHotUpdate(false);
    EXPECT_EQ(Zel::V3SDKManager::Instance().GetSDKVersion(), std::string(Zel::V3SDKManager::Version));
    SwitchHotUpdate(true);
    EXPECT_EQ(Zel::V3SDKManager::Instance().GetSDKVersion(), "9.9.9-test");
    // Dropped by hand so that the null checks after the refused loads below mean that nothing was
    // installed.
    Zel::V3SDKManager::Instance().ISDKManager.reset();

    // The stored copy is loaded from a private copy, never from where it is stored.
    const fs::path modules = scope.Data() / "zel" / "modules";
    ASSERT_TRUE(fs::is_directory(modules));
    // The directory must have mode 0700 and the files in it 0600. The mask leaves out the special
    // bits, so only the read, write and execute bits are compared.
    EXPECT_EQ(fs::status(modules).permissions() & fs::perms::all, fs::perms::owner_all);
    for (const auto& entry : fs::directory_iterator(modules)) {
        EXPECT_EQ(entry.status().permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }

    // Without a key the stored update does not run.
    UseKey("");
    console.Clear();
    EXPECT_FALSE(Wait(HotUpdateLoader::Instance().LoadLocalDll()));
    // A missing key leaves the stored files in place; only a failed signature check removes them.
    EXPECT_TRUE(console.Contains("HotUpdateLoader no update key configured: the built-in code runs."));
    EXPECT_EQ(Zel::V3SDKManager::Instance().ISDKManager, nullptr);

    // Another key, or one changed byte: refused at load and removed.
    UseKey(s_fixtures->otherPublicKey);
    EXPECT_FALSE(Wait(HotUpdateLoader::Instance().LoadLocalDll()));
    // The version file goes together with the assembly. If it stayed, the next version check would
    // see 1.0.7 as present and would not download it again.
    EXPECT_FALSE(fs::exists(Stored()));
    EXPECT_FALSE(fs::exists(HotUpdateResVersionManager::VersionFilePath()))
        << "counts as missing: downloaded again";
    UseKey(s_fixtures->publicKey);
    ASSERT_TRUE(HotUpdateLoader::Instance().DownloadUpdate(Url("/amz/good.zip"), "1.0.7"));
    std::string bytes = QvnTest::ReadFile(Stored());
    // Flips the lowest bit of the middle byte. The length stays the same, so only the signature
    // check can notice the change.
    bytes[bytes.size() / 2] ^= 0x01;
    QvnTest::WriteFile(Stored(), bytes);
    console.Clear();
    EXPECT_FALSE(Wait(HotUpdateLoader::Instance().LoadLocalDll()));
    EXPECT_TRUE(
        console.Contains("HotUpdateLoader stored update failed its signature check and was removed."));
    EXPECT_FALSE(fs::exists(Stored()));
    EXPECT_EQ(Zel::V3SDKManager::Instance().ISDKManager, nullptr);
}

// Plays several starts against a local back end and reads the nginx access log to see which
// package, if any, was fetched. The last part asks nginx itself for the version, to see the exact
// query.
TEST_F(SelfUpdate, VersionCheckAgainstTheBackEnd) {
    if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
    QvnTest::BackendProcess backend;
    QvnTest::BackendOptions options;
    options.seed = QvnTest::DemoSeed();
    // The two addresses lead to different packages, so the name in the access log tells which
    // address was chosen.
    options.seed["games"][0]["hotupdate"] = {{"Version", "1.0.7"},
                                             {"DownloadUrlEn", Url("/amz/good.zip")},
                                             {"DownloadUrlCn", Url("/amz/sub.zip")}};
    std::string error;
    ASSERT_TRUE(backend.Start(scope.Root() / "backend", options, &error)) << error;
    // Sets the key once more because the back end's CA file can only be given together with it.
    UseKey(s_fixtures->publicKey, backend.Ca().caCert.string());
    auto start = [&](bool mainland) {
        Zel::SDKAppInfo info;
        info.GameId = "demo";
        info.GameVersion = "1.0.0";
        info.NameAddress = backend.HttpsUrl() + "/zel/name";
        info.IsPublishedOnMainland = mainland;
        // The app information alone: without a callback the start-up sends nothing.
        Zel::V3SDKManager::Instance().Init(info, nullptr, nullptr);
        // Makes the loader begin afresh, as in a newly started program.
        HotUpdateLoader::Instance().ResetForTests();
    };
    start(false);
    const auto requests = [&] { return QvnTest::ReadFile(s_fixtures->nginx.AccessLog()); };
    // The length of the log so far; later text beyond this point comes from requests made in this
    // test.
    const size_t before = requests().size();

    SwitchHotUpdate(false);
    EXPECT_FALSE(Wait(HotUpdateLoader::Instance().SlientDownloadDll()));
    EXPECT_TRUE(console.Contains("HotUpdateLoader SlientDownloadDll failed. enable_hotupdate is false"));
    // The switch is read before the version check, so neither the back end nor nginx is asked.
    EXPECT_FALSE(console.Contains("Update check failed")) << "no request was sent";
    EXPECT_EQ(requests().size(), before);

    SwitchHotUpdate(true);
    ASSERT_TRUE(Wait(HotUpdateLoader::Instance().SlientDownloadDll()));
    EXPECT_TRUE(console.Contains("HotUpdateLoader Update downloaded success..."));
    const auto since = [&](size_t from) { return requests().substr(from); };
    EXPECT_NE(since(before).find("GET /amz/good.zip"), std::string::npos);
    EXPECT_EQ(since(before).find("GET /amz/sub.zip"), std::string::npos);

    // The same version at the next start downloads nothing.
    HotUpdateLoader::Instance().ResetForTests();
    // With the loader reset and the stored files kept, only the version file can tell that 1.0.7
    // is already there.
    const size_t afterFirst = requests().size();
    console.Clear();
    // Being up to date counts as success, so the answer is true although nothing was fetched.
    ASSERT_TRUE(Wait(HotUpdateLoader::Instance().SlientDownloadDll()));
    EXPECT_TRUE(console.Contains("HotUpdateLoader No update needed."));
    EXPECT_EQ(requests().size(), afterFirst);

    // Any other stored version, even a higher one, downloads; a mainland build takes the Cn address.
    ASSERT_TRUE(HotUpdateResVersionManager::SaveResourceVersionAsync("2.0.0"));
    // The stored version is compared for equality and not by order: 2.0.0 differs from the
    // server's 1.0.7, so the lower version is fetched and recorded.
    start(true);
    ASSERT_TRUE(Wait(HotUpdateLoader::Instance().SlientDownloadDll()));
    // The earlier check found no sub.zip since the same point, so this request can only come from
    // the mainland start.
    EXPECT_NE(since(before).find("GET /amz/sub.zip"), std::string::npos);
    EXPECT_EQ(QvnTest::ReadFile(HotUpdateResVersionManager::VersionFilePath()),
              R"({"Version":"1.0.7","DownloadUrlEn":null,"DownloadUrlCn":null})");

    // The check's query, as the service sees it, on a name address served by nginx.
    fs::remove_all(scope.Data() / "zel" / "hotupdate");
    Zel::SDKAppInfo plain;
    // The ampersand must be escaped, or it would split the query. The client id joins game id and
    // version, so g&1 and 1.0 become g%261:1.0 in the log.
    plain.GameId = "g&1";
    plain.GameVersion = "1.0";
    plain.NameAddress = Url("/name");
    Zel::V3SDKManager::Instance().Init(plain, nullptr, nullptr);
    auto answer = HotUpdateLoader::Instance().CheckServerNewestUpdate("4.11.14");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Version, "1") << "keys in any letter case";
    // nginx writes its log line after the answer left.
    std::string log;
    // Tries up to 500 times with 10 ms between, about 5 seconds in all.
    for (int i = 0; i < 500 && log.find("/name/sdkhotupdate") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = requests();
    }
    EXPECT_NE(log.find("/name/sdkhotupdate?client_id=g%261:1.0&game_id=g%261&os="), std::string::npos) << log;
    // The space at the end belongs to the check: it shows that sdk_version closes the query and
    // that nothing follows the number.
    EXPECT_NE(log.find("&sdk_version=4.11.14 "), std::string::npos);
}

#ifdef QVN_CONTENT_TOOL
// Packs an update with the content tool and reads it back with the SDK's own package reader and
// signature check, so the two sides are tested against each other.
TEST_F(SelfUpdate, TheContentToolPacksASignedUpdate) {
    const fs::path out = scope.Root() / "pack";
    fs::create_directories(out);
    const std::string md5 =
        RunTool({QVN_CONTENT_TOOL, "sdkupdate", QVN_TEST_UPDATE_MODULE, (out / "update.zip").string(),
                 "--key", (s_fixtures->dir.Path() / "key.pem").string()},
                out);
    // The tool prints 32 digits and a line break, 33 characters in all.
    ASSERT_EQ(md5.size(), 33u) << md5;
    EXPECT_EQ(md5.substr(0, 32),
              RunTool({QvnTest::FindProgram("md5sum"), (out / "update.zip").string()}, out).substr(0, 32));
    const std::string listing =
        RunTool({QvnTest::FindProgram("unzip"), "-Z1", (out / "update.zip").string()}, out);
    // The exact listing also shows that both files lie at the top of the archive, without a
    // directory in their names.
    EXPECT_EQ(listing, "ZEL.HotUpdate.dll\nZEL.HotUpdate.sig\n");
    const std::string bytes = QvnTest::ReadFile(out / "update.zip");
    std::string error;
    auto package = Zel::HotUpdate::UpdatePackage::Read(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 1 << 26, &error);
    ASSERT_TRUE(package) << error;
    // The signature is optional in a package, so it must be present before the checks below
    // dereference it.
    ASSERT_TRUE(package->signature);
    EXPECT_TRUE(
        Zel::HotUpdate::VerifySignature(package->assembly, *package->signature, s_fixtures->publicKey));
    // The second key shows that the check depends on the key and does not accept just any
    // well-formed signature.
    EXPECT_FALSE(
        Zel::HotUpdate::VerifySignature(package->assembly, *package->signature, s_fixtures->otherPublicKey));

    // Started directly because RunTool would record the expected exit code 2 as a test failure.
    QvnTest::ChildProcess noKey;
    ASSERT_TRUE(noKey.Start({QVN_CONTENT_TOOL, "sdkupdate", QVN_TEST_UPDATE_MODULE, (out / "x.zip").string()},
                            out / "o", out / "e"));
    EXPECT_EQ(noKey.Wait(std::chrono::seconds(30)), 2);
    EXPECT_FALSE(fs::exists(out / "x.zip"));
}
#endif

// A built-in copy that counts how often it is asked for.
struct CountingOrigin : Zel::HotUpdate::IHotUpdateOriginLoader {
    // Atomic because loads ask for the bytes on worker threads while the test reads the count.
    std::atomic<int> asked = 0;
    std::optional<std::vector<uint8_t>> GetOriginDllBytes() override {
        ++asked;
        // An empty result makes the load end with false, so the tests can count the calls without
        // supplying a real module.
        return std::nullopt;
    }
};

// Separates two cases: a stored update that passes the signature check but cannot be loaded, and
// no stored update at all. The built-in source is asked only in the second.
TEST_F(SelfUpdate, AStoredUpdateThatDoesNotLoadFallsBackToNothing) {
    auto origin = std::make_shared<CountingOrigin>();
    HotUpdateLoader::Instance().OriginLoader.Set(origin);
    // Correctly signed bytes that are no module.
    const fs::path dir = scope.Data() / "zel" / "hotupdate";
    fs::create_directories(dir);
    QvnTest::WriteFile(dir / HotUpdateLoader::AssemblyFileName, "not a shared library");
    // The signature is made with the suite's own key and placed beside the assembly. Without it
    // the load would stop at the signature check and never try to open the file.
    RunTool({QvnTest::FindProgram("openssl"), "pkeyutl", "-sign", "-rawin", "-inkey",
             (s_fixtures->dir.Path() / "key.pem").string(), "-in",
             (dir / HotUpdateLoader::AssemblyFileName).string(), "-out",
             (dir / HotUpdateLoader::SignatureFileName).string()},
            scope.Root());
    EXPECT_FALSE(Wait(HotUpdateLoader::Instance().LoadLocalDll()));
    EXPECT_TRUE(console.Contains("HotUpdateLoader Error loading assembly: cannot load the module"));
    EXPECT_EQ(origin->asked.load(), 0) << "the built-in copy is not tried after a failed load";

    // Without a stored update the built-in copy is asked for.
    fs::remove_all(dir);
    // With the directory gone the loader turns to the built-in source. It gives no bytes, so the
    // result is still false but the count goes to 1.
    EXPECT_FALSE(Wait(HotUpdateLoader::Instance().LoadLocalDll()));
    EXPECT_EQ(origin->asked.load(), 1);
    EXPECT_TRUE(console.Contains("HotUpdateLoader Local load. OriginLoader.GetOriginDllBytes() is null."));
}

// The start-up's load reads the built-in source on its own worker while the game may set it.
TEST_F(SelfUpdate, TheBuiltInSourceMayBeSetWhileALoadRuns) {
    auto origin = std::make_shared<CountingOrigin>();
    std::vector<std::shared_future<bool>> loads;
    // The loads are not waited for, so they overlap with the changes below. Odd rounds set the
    // source and even rounds reset the loader.
    for (int i = 0; i < 16; ++i) {
        loads.push_back(HotUpdateLoader::Instance().LoadLocalDll());
        if (i % 2) {
            HotUpdateLoader::Instance().OriginLoader.Set(origin);
        } else {
            HotUpdateLoader::Instance().ResetForTests();
        }
    }
    HotUpdateLoader::Instance().OriginLoader.Set(origin);
    // No reset follows the last Set, so this load is sure to find the source.
    loads.push_back(HotUpdateLoader::Instance().LoadLocalDll());
    for (const auto& load : loads) EXPECT_FALSE(Wait(load));
    // How many of the earlier loads found a source depends on timing, so only the one call by the
    // last load can be required.
    EXPECT_GE(origin->asked.load(), 1);
}

TEST_F(SelfUpdate, VersionTextsAndRecords) {
    // A leading v or V is dropped only from texts longer than two characters, and spaces around
    // the rest are trimmed: "v 1.0 " becomes "1.0". Whatever follows the number, such as a build
    // suffix, stays.
    EXPECT_EQ(HotUpdateLoader::SdkVersionForCheck("V1.4.2"), "1.4.2");
    EXPECT_EQ(HotUpdateLoader::SdkVersionForCheck("v4.11.14-7-g1ae1b8ea"), "4.11.14-7-g1ae1b8ea");
    EXPECT_EQ(HotUpdateLoader::SdkVersionForCheck("v2"), "v2") << "two characters stay";
    EXPECT_EQ(HotUpdateLoader::SdkVersionForCheck("v 1.0 "), "1.0");
    EXPECT_EQ(HotUpdateLoader::SdkVersionForCheck("1.0"), "1.0");
    // Keys are matched in any letter case, as the mixed spelling here shows.
    auto info = HotUpdateResVersionManager::VersionInfo::FromJson(
        R"({"VERSION":"3","downloadurlen":"e","DownloadUrlCN":"c"})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Version, "3");
    EXPECT_EQ(info->DownloadUrlEn, "e");
    EXPECT_EQ(info->DownloadUrlCn, "c");
    EXPECT_FALSE(HotUpdateResVersionManager::VersionInfo::FromJson("[1]"));
    // Ten thousand open brackets must give an empty result; a parser that goes one call deeper for
    // each bracket could run out of stack.
    EXPECT_FALSE(HotUpdateResVersionManager::VersionInfo::FromJson(std::string(10000, '[')));
    // Without a version file the result is empty, so a first start differs from any stored
    // version.
    EXPECT_FALSE(HotUpdateResVersionManager::GetCurrentResourceVersionAsync()) << "no file";
}

}  // namespace
