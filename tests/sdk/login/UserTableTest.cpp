// The local user table: rows in the XML file of the data folder, their identity, order
// and the sealed credential.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "../SdkTestSupport.hpp"
#include "LoginFakes.hpp"
#include "engine/Log.hpp"
#include "engine/ProtectedStorage.hpp"
#include "engine/Text/Base64.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/login/SdkUserTable.hpp"

namespace {

using Zel::SDKAuthChannelUserInfo;
using Zel::SdkUserTable;

// Each test gets its own data folder and log capture, and the table object is dropped before and
// after it. Tests change rows through the table but often check or damage the XML file directly,
// which separates what is stored from what the table reports. Dropping the object and calling
// Ins() again stands for a restart of the app.
struct UserTable : testing::Test {
    void SetUp() override {
        Zel::Utils::LogUtil::SetInternalLogEnable(true);
        SdkUserTable::ResetForTests();
    }
    void TearDown() override {
        ZelTest::FakeAdapter::ResetAll();
        SdkUserTable::ResetForTests();
    }

    static SDKAuthChannelUserInfo Row(int32_t type, const std::string& id, int64_t stamp,
                                      const std::string& token = "") {
        SDKAuthChannelUserInfo info;
        info.LoginType = type;
        info.UserId = id;
        info.LoginTimeStamp = stamp;
        info.Token = token;
        return info;
    }
    // UpdateInfo takes a pointer because null is a legal input that it logs and ignores; this
    // helper covers the usual case where a row exists.
    static void Update(const SDKAuthChannelUserInfo& info) { SdkUserTable::Ins().UpdateInfo(&info); }
    std::string FileText() const {
        // Binary mode keeps line ends untranslated, so two readings can be compared byte for byte.
        std::ifstream in(SdkUserTable::Ins().Path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void WriteFile(const std::string& text) const {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the table next reads the file.
        std::ofstream(SdkUserTable::Ins().Path(), std::ios::binary | std::ios::trunc) << text;
    }
    // The rows' (login_type, user_id) in document order, straight from the file.
    std::vector<std::pair<std::string, std::string>> FileRows() const {
        // Reads with pugixml instead of GetInfo, because GetInfo sorts by time and would hide the
        // order in the file. User ids are stored as Base64; one that doesn't decode shows up as
        // "?".
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_file(SdkUserTable::Ins().Path().c_str()));
        std::vector<std::pair<std::string, std::string>> rows;
        for (auto row : doc.child("root").children("info")) {
            auto id = Engine::Base64::Decode(row.attribute("user_id").as_string());
            rows.emplace_back(row.attribute("login_type").as_string(),
                              id ? std::string(id->begin(), id->end()) : std::string("?"));
        }
        return rows;
    }

    // Members are built before SetUp and destroyed after TearDown, so the folder and the capture
    // outlive each use of the table in a test.
    ZelTest::SdkScope scope;
    Engine::LogCapture console;
};

TEST_F(UserTable, CreatedOnceAndEmpty) {
    SdkUserTable& table = SdkUserTable::Ins();
    EXPECT_EQ(table.Path(), (scope.Data() / "KVO_USER_TABLE.xml").string());
    EXPECT_TRUE(console.Contains("Create SdkUserTable"));
    auto rows = table.GetInfo();
    // A table without rows gives a list that is present but empty. An absent list is kept for a
    // missing or damaged file, as MissingAndDamagedFiles shows.
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());
    EXPECT_FALSE(table.GetLastInfo());

    table.UpdateInfo(nullptr);
    EXPECT_TRUE(console.Contains("null authUserInfo"));
    Update(Row(1, "u", 5));
    // A new process finds the file and leaves it as it is.
    const std::string before = FileText();
    SdkUserTable::ResetForTests();
    // The creation line from the first opening is still in the capture and would make the next
    // check fail.
    console.Clear();
    SdkUserTable::Ins();
    EXPECT_FALSE(console.Contains("Create SdkUserTable"));
    EXPECT_EQ(FileText(), before);
}

TEST_F(UserTable, IdentityAndOrder) {
    // A row is identified by platform and user id together, compared exactly. Five updates
    // therefore leave four rows: the second (1, "alice") overwrites the first, while (8, "alice")
    // and (1, "Alice") are separate users.
    SdkUserTable& table = SdkUserTable::Ins();
    SDKAuthChannelUserInfo first = Row(1, "alice", 100, "t1");
    first.Email = "a@old";
    table.UpdateInfo(&first);
    Update(Row(8, "bob", 300));
    SDKAuthChannelUserInfo again = Row(1, "alice", 200, "t2");
    again.Email = "a@new";
    again.UserName = "Alice";
    table.UpdateInfo(&again);
    Update(Row(8, "alice", 50));
    Update(Row(1, "Alice", 10));

    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(FileRows(), (std::vector<P>{{"1", "alice"}, {"8", "bob"}, {"8", "alice"}, {"1", "Alice"}}))
        << "a repeated sign-in keeps its place; platform and letter case make new rows";
    auto rows = table.GetInfo();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 4u);
    std::vector<int64_t> stamps;
    for (const auto& r : *rows) stamps.push_back(r.LoginTimeStamp);
    // The list runs from newest to oldest whatever the file order, in which the same stamps stand
    // as 200, 300, 50, 10.
    EXPECT_EQ(stamps, (std::vector<int64_t>{300, 200, 50, 10}));
    const SDKAuthChannelUserInfo& alice = (*rows)[1];
    EXPECT_EQ(alice.Email, "a@new");
    EXPECT_EQ(alice.UserName, "Alice");
    EXPECT_EQ(alice.Token, "t2");
    ASSERT_TRUE(table.GetLastInfo());
    // The last user is the one with the highest time stamp, 300, and not the row written last.
    EXPECT_EQ(table.GetLastInfo()->UserId, "bob");

    // Deletion goes by platform and user id alone: the stamp passed is 0 while the stored one is
    // 300, and the row still goes. The next highest stamp, 200, then makes alice the last user.
    table.DeleteInfo(Row(8, "bob", 0));
    EXPECT_EQ(FileRows(), (std::vector<P>{{"1", "alice"}, {"8", "alice"}, {"1", "Alice"}}));
    EXPECT_EQ(table.GetLastInfo()->UserId, "alice");
}

TEST_F(UserTable, AttributesAndAbsentTexts) {
    SdkUserTable& table = SdkUserTable::Ins();
    SDKAuthChannelUserInfo info;
    info.LoginType = 10;
    // This stamp does not fit in 32 bits, so it would come back changed if it were narrowed on the
    // way to the file or back.
    info.LoginTimeStamp = 1700000000123;
    // Ampersands, quotes and angle brackets have meaning in XML and must come back unchanged, as
    // must the text outside ASCII further down.
    info.AvatarURL = "https://a/b?c=1&d=\"2\"";
    info.JsonString = R"({"k":"<v>"})";
    info.FirstName = "名";
    table.UpdateInfo(&info);

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(table.Path().c_str()));
    std::vector<std::string> names;
    for (auto a : doc.child("root").child("info").attributes()) names.push_back(a.name());
    // All ten attributes are written, in this order, even for texts the row does not have. That is
    // why an absent text reads back as empty and no longer as absent.
    EXPECT_EQ(names,
              (std::vector<std::string>{"login_type", "login_timestamp", "token", "user_id", "email",
                                        "avatar_url", "extra", "user_name", "first_name", "last_name"}));
    auto back = table.GetLastInfo();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->LoginType, 10);
    EXPECT_EQ(back->LoginTimeStamp, 1700000000123);
    EXPECT_EQ(back->Email, "") << "an absent text reads back empty";
    EXPECT_EQ(back->UserId, "");
    EXPECT_EQ(back->Token, "");
    EXPECT_EQ(back->AvatarURL, info.AvatarURL);
    EXPECT_EQ(back->JsonString, info.JsonString);
    EXPECT_EQ(back->FirstName, "名");
    EXPECT_FALSE(back->NickName) << "fields the table does not keep stay absent";
}

TEST_F(UserTable, CredentialSealedAndPlainFormsRead) {
    SdkUserTable& table = SdkUserTable::Ins();
    const std::string secret = "channel-secret-token";
    Update(Row(3, "g", 1, secret));
    const std::string text = FileText();
    EXPECT_EQ(text.find(secret), std::string::npos);
    // Base64 is an encoding that anybody can reverse, so finding it in the file would be as bad as
    // finding the plain text. Both forms are searched for.
    const std::string plain64 =
        Engine::Base64::Encode({reinterpret_cast<const uint8_t*>(secret.data()), secret.size()});
    EXPECT_EQ(text.find(plain64), std::string::npos) << "the file holds no plain Base64 of the credential";
    EXPECT_EQ(table.GetLastInfo()->Token, secret);

    // A table written before sealing: declaration, byte-order mark, indentation, a comment.
    WriteFile(
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- old -->\n<root>\n  <info "
        "login_type=\"7\" "
        "login_timestamp=\"9\" token=\"" +
        plain64 + "\" user_id=\"" + Engine::Base64::Encode({reinterpret_cast<const uint8_t*>("guest"), 5}) +
        "\" email=\"\" avatar_url=\"\" extra=\"\" user_name=\"\" first_name=\"\" "
        "last_name=\"\"/>\n</root>\n");
    // The file was replaced behind the table's back and there was no reset, so this answer shows
    // that the table reads the file again on each call. A plain Base64 token is accepted as it
    // stands.
    auto last = table.GetLastInfo();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->UserId, "guest");
    EXPECT_EQ(last->Token, secret);

    // Sealed under another device's key: no credential, never the cipher bytes.
    Update(Row(7, "guest", 20, secret));
    // Deleting the key leaves the sealed bytes in the file with nothing to open them. The row
    // still answers, but with an empty token.
    ASSERT_TRUE(Engine::ProtectedStorage::Delete("ZelUserTableTokenKey"));
    EXPECT_EQ(table.GetLastInfo()->Token, "");
}

TEST_F(UserTable, MissingAndDamagedFiles) {
    SdkUserTable& table = SdkUserTable::Ins();
    // The file is created when the table is first opened and not by later updates, so once it is
    // removed both calls log the fact and do nothing.
    std::filesystem::remove(table.Path());
    Update(Row(1, "u", 1));
    EXPECT_TRUE(console.Contains("UpdateInfo...KVO_USER_TABLE.xml doesn't exist"));
    table.DeleteInfo(Row(1, "u", 1));
    EXPECT_TRUE(console.Contains("DeleteInfo...KVO_USER_TABLE.xml doesn't exist"));
    EXPECT_FALSE(std::filesystem::exists(table.Path())) << "nothing recreates the file";
    EXPECT_FALSE(table.GetInfo());
    EXPECT_FALSE(table.GetLastInfo());

    // An element cut off in the middle, text that is not XML and an empty file. Each reads as no
    // table at all, and the next sign-in then starts a new one.
    const char* broken[] = {"<root><info login_type=\"1\"", "not xml at all", ""};
    for (const char* text : broken) {
        WriteFile(text);
        EXPECT_FALSE(table.GetLastInfo()) << text;
        Update(Row(2, "v", 3));
        ASSERT_TRUE(table.GetLastInfo())
            << "a damaged table is replaced by one holding the sign-in: " << text;
        EXPECT_EQ(table.GetLastInfo()->UserId, "v");
    }

    // A foreign root is damage too: kept aside, and the next sign-in is kept.
    WriteFile(R"(<other><info login_type="1" login_timestamp="1" user_id="dQ=="/></other>)");
    // This document is well-formed XML, so parsing alone would accept it; the name of the root
    // decides that it isn't a user table.
    EXPECT_FALSE(table.GetInfo());
    Update(Row(5, "w", 4));
    ASSERT_TRUE(table.GetLastInfo()) << "a sign-in after a foreign root is kept";
    EXPECT_EQ(table.GetLastInfo()->UserId, "w");
    std::ifstream aside(table.Path() + ".damaged");
    std::stringstream asideText;
    asideText << aside.rdbuf();
    // None of the damaged texts used earlier contains <other>, so a match proves that the copy is
    // this very file.
    EXPECT_NE(asideText.str().find("<other>"), std::string::npos) << "the foreign file is kept aside";

    // Rows that cannot be read are skipped; the readable ones still answer.
    WriteFile(
        R"(<root><info login_type="x" login_timestamp="1" user_id=""/>)"
        R"(<info login_type="1" login_timestamp="y" user_id=""/><info login_type="1" login_timestamp="2" )"
        R"(user_id="%%%"/><info login_type="4" login_timestamp="5" user_id="dQ=="/></root>)");
    // The first row has a platform that is no number, the second a bad time stamp and the third a
    // user id that is not Base64. Each costs only its own row, and the file does not count as
    // damaged.
    auto rows = table.GetInfo();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].UserId, "u");
    EXPECT_EQ((*rows)[0].LoginType, 4);
}

// Without a key store the credential is not kept at all (never in the clear); the file is
// private to the app and copies a crash left behind are gone at the next open.
TEST_F(UserTable, NoKeyNoCredentialPrivateFileNoLeftovers) {
    const std::string secret = "keyless-secret-token";
    Engine::ProtectedStorage::SetHostKey("");
    std::filesystem::remove(Engine::ProtectedStorage::KeyPath());
    std::filesystem::remove(Engine::ProtectedStorage::FilePath());
    // A directory now occupies the path of the key file, so no file can be written there. This has
    // to happen before the table is opened and updated.
    std::filesystem::create_directories(Engine::ProtectedStorage::KeyPath());  // no key can be made
    SdkUserTable& table = SdkUserTable::Ins();
    Update(Row(3, "g", 1, secret));
    const std::string text = FileText();
    const std::string plain64 =
        Engine::Base64::Encode({reinterpret_cast<const uint8_t*>(secret.data()), secret.size()});
    EXPECT_EQ(text.find(secret), std::string::npos);
    EXPECT_EQ(text.find(plain64), std::string::npos) << "no plain Base64 of the credential without a key";
    ASSERT_TRUE(table.GetLastInfo());
    EXPECT_EQ(table.GetLastInfo()->Token, "");
    EXPECT_EQ(table.GetLastInfo()->UserId, "g") << "the row itself is kept";
    // Clears the path again, so that the directory doesn't block the making of a key later on.
    std::filesystem::remove_all(Engine::ProtectedStorage::KeyPath());

    // The mask keeps the nine permission bits, and the result must be exactly read and write for
    // the owner, with nothing for group or others.
    EXPECT_EQ(std::filesystem::status(table.Path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto leftover =
        std::filesystem::path(table.Path()).parent_path() / ".KVO_USER_TABLE.xml.tmp.Ab12Cd";
    std::ofstream(leftover) << "<root/>";
    // The clean-up runs when the table is opened, so the object has to be dropped and created
    // again before the stray copy can disappear.
    SdkUserTable::ResetForTests();
    SdkUserTable::Ins();
    EXPECT_FALSE(std::filesystem::exists(leftover));
}

// A successful authorisation stores the adapter's user with the platform and the time.
TEST_F(UserTable, AuthorisationStoresTheChannelUser) {
    // The platform and the time are left unset here on purpose: the stored row must get them from
    // the authorisation and not from the adapter's user.
    auto info = std::make_shared<SDKAuthChannelUserInfo>();
    info->UserId = "line-user";
    info->Token = "line-token";
    info->UserName = "L";
    ZelTest::FakeAdapter& line = ZelTest::FakeAdapter::For(Zel::Login::Platform::Line);
    line.Reset();
    // The script makes the adapter answer the user request with OK and this user, which
    // SetAuth2Info then passes on to the table.
    line.scripts["GetUserInfoWithThirdChannel"] = {{Zel::Login::ResultCode::OK, "", info}};
    SdkUserTable::Ins();
    Zel::SDKAuthResultInfo result;
    result.SetAuth2Info(Zel::Login::Platform::Line, R"({"jwt":"j","account_id_str":"1"})");
    line.Reset();
    auto last = SdkUserTable::Ins().GetLastInfo();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->LoginType, static_cast<int32_t>(Zel::Login::Platform::Line));
    // The exact time can't be known, so a lower bound is enough to show that a real clock value
    // was stored instead of an unset one.
    EXPECT_GT(last->LoginTimeStamp, 1'600'000'000);
    EXPECT_EQ(last->UserId, "line-user");
    EXPECT_EQ(last->Token, "line-token");
    EXPECT_EQ(last->UserName, "L");
}

}  // namespace
