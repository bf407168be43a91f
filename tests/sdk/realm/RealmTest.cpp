// The per-character object database on SQLite, in a private app folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../SdkTestSupport.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/Realm/RealmManager.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using Zel::Realm;
using Zel::RealmManager;
using Zel::RealmRow;

// A stand-in for the chat history record: the database reads none of its fields.
struct Note {
    std::string id;
    std::string text;
    int64_t at = 0;
    // The static schema is built once and shared by later calls. The final "id" names the primary
    // key, which is what makes a second insert of "n1" fail below.
    static const Zel::RealmObjectSchema& Schema() {
        static const Zel::RealmObjectSchema schema{"Note",
                                                   {{"id", Zel::RealmColumnType::Text},
                                                    {"text", Zel::RealmColumnType::Text},
                                                    {"at", Zel::RealmColumnType::Integer}},
                                                   "id"};
        return schema;
    }
    RealmRow ToRow() const { return {{"id", id}, {"text", text}, {"at", at}}; }
    // A row whose id is not text makes std::get throw, while text and at are optional: a value of
    // another type, such as null, leaves the field at its default.
    static Note FromRow(const RealmRow& row) {
        Note n;
        n.id = std::get<std::string>(row.at("id"));
        if (auto* t = std::get_if<std::string>(&row.at("text"))) n.text = *t;
        if (auto* a = std::get_if<int64_t>(&row.at("at"))) n.at = *a;
        return n;
    }
    bool operator==(const Note&) const = default;
};

struct RealmDb : testing::Test {
    // The schema registry and the manager outlive a single test, so both are emptied here. The
    // switch must be on before a key is set, because with it off SetUserId records no key.
    void SetUp() override {
        Engine::JavaBridge::Clear();
        DemoPhone::JavaFakes::InstallPlayer();
        files = scope.Data() / "files";
        DemoPhone::JavaFakes::SetFilesDir(files.string());
        Zel::RealmSchema::ClearForTests();
        ASSERT_TRUE(Zel::RealmSchema::Register<Note>());
        SwitchSync(true);
        RealmManager::Instance().ResetForTests();
        Zel::Utils::LogUtil::SetInternalLogEnable(true);
    }
    // Runs before the fixture's members are destroyed, so the shared state is reset while the
    // scope and its folder still exist.
    void TearDown() override {
        RealmManager::Instance().ResetForTests();
        Zel::ZelSwitch::ResetForTests();
        Engine::JavaBridge::Clear();
    }
    // Drops earlier switch values first, then delivers the new one as a server dictionary, where
    // the flag is the text "true" or "false" and not a boolean.
    static void SwitchSync(bool on) {
        Zel::ZelSwitch::ResetForTests();
        Zel::ObjectMap dict;
        dict.InsertOrAssign(Zel::ZelSwitch::Key_PrivateChatHistorySync, Zel::Object(on ? "true" : "false"));
        Zel::ZelSwitch::UpdateSwitchFromServer(&dict);
    }
    fs::path Db(const std::string& key) const { return files / "zel" / "database" / (key + ".realm"); }

    ZelTest::SdkScope scope;
    fs::path files;
    // Messages pile up from SetUp onwards, so a check for a repeated message needs a Clear()
    // before it.
    Engine::LogCapture console;
};

TEST_F(RealmDb, OneInstancePerKeyUntilClosedAndRecordOperations) {
    auto& realms = RealmManager::Instance();
    EXPECT_EQ(realms.DatabaseDirectory(), (files / "zel" / "database").string());
    // Without a key the getter logs and returns null, while the write operations throw. Callers
    // have to handle both forms of failure.
    EXPECT_EQ(realms.GetRealmInstance(), nullptr) << "no key yet";
    EXPECT_TRUE(console.Contains("RealmManager.GetRealmInstance() exception: "));
    EXPECT_THROW(realms.Add(Note{"n0", "x", 0}), std::runtime_error);

    realms.SetUserId("c-1001");
    EXPECT_TRUE(fs::exists(Db("c-1001"))) << "opened at once";
    auto first = realms.GetRealmInstance();
    ASSERT_TRUE(first);
    EXPECT_EQ(realms.GetRealmInstance(), first);

    realms.Add(Note{"n1", "hello", 10});
    // get() waits for the insert, so the row is present before the next step. The quote and
    // semicolon must come back unchanged, which holds only if the text is bound and not spliced
    // into the SQL.
    realms.AddAsync(Note{"n2", "it's; DROP TABLE Note;--", 20}).get();
    EXPECT_THROW(realms.Add(Note{"n1", "again", 99}), std::runtime_error) << "a duplicate primary key fails";
    // An asynchronous failure surfaces at get(), so a caller that drops the result would not see
    // it.
    EXPECT_THROW(realms.AddAsync(Note{"n2", "again", 99}).get(), std::runtime_error);
    // The callback edits two fields but only the text is kept: the row stays under "n1" and its
    // time stays 10, as the list below expects.
    realms.Update<Note>("n1", [](Note& n) {
        n.text = "changed";
        n.id = "moved";
    });
    // An unknown key is no error for update or delete, and the update must not create a row.
    realms.Update<Note>("nope", [](Note& n) { n.text = "never"; });
    realms.Delete<Note>("nope");
    EXPECT_EQ(realms.GetAll<Note>(),
              (std::vector<Note>{{"n1", "changed", 10}, {"n2", "it's; DROP TABLE Note;--", 20}}));
    // Queries go through the instance, as the chat's readers do: values bound, columns declared.
    auto query = [&](const std::string& column, Realm::Op op, const Zel::RealmValue& value) {
        std::vector<Note> out;
        for (const auto& row : realms.GetRealmInstance()->Where(Note::Schema(), column, op, value))
            out.push_back(Note::FromRow(row));
        return out;
    };
    // Of the stored times 10 and 20, only 20 is above 15.
    EXPECT_EQ(query("at", Realm::Op::Greater, int64_t{15}),
              (std::vector<Note>{{"n2", "it's; DROP TABLE Note;--", 20}}));
    // Spliced into the statement, this text would make the condition true for both rows. Zero rows
    // show it was compared as a plain value.
    EXPECT_EQ(query("text", Realm::Op::Equal, std::string("' OR '1'='1")).size(), 0u);
    // SQL parameters can stand for values but not for column names, so the name has to be checked
    // against the schema instead.
    EXPECT_THROW(query("text OR 1=1", Realm::Op::Equal, std::string("x")), std::runtime_error)
        << "only declared columns";
    realms.Delete<Note>("n1");
    EXPECT_EQ(realms.GetAll<Note>().size(), 1u);

    realms.CloseAllRealms();
    // The test still holds the pointer, so the closed object stays alive to be asked. That also
    // keeps its address from being reused, which makes the inequality below meaningful.
    EXPECT_TRUE(first->IsClosed());
    auto second = realms.GetRealmInstance();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first) << "a new instance after closing";
    EXPECT_EQ(realms.GetAll<Note>().size(), 1u) << "the rows persist";

    // An independent reader: the sqlite3 command line sees the table and the schema version.
    const std::string sqlite = QvnTest::FindProgram("sqlite3");
    if (sqlite.empty()) GTEST_SKIP() << "sqlite3 command line not installed";
    // Closes the instance reopened above, so the command line reads a file that the manager no
    // longer holds open.
    realms.CloseAllRealms();
    QvnTest::ChildProcess cli;
    const fs::path out = scope.Root() / "sqlite.out";
    ASSERT_TRUE(
        cli.Start({sqlite, Db("c-1001").string(), "PRAGMA user_version; SELECT id, text, at FROM Note;"}, out,
                  scope.Root() / "sqlite.err"));
    ASSERT_EQ(cli.Wait(std::chrono::seconds(30)), 0);
    // The first line is the schema version, 1. The second is the remaining row, with sqlite3's
    // default "|" between columns.
    EXPECT_EQ(QvnTest::ReadFile(out), "1\nn2|it's; DROP TABLE Note;--|20\n");
}

TEST_F(RealmDb, KeysAndSwitchDecideWhetherAFileIsMade) {
    auto& realms = RealmManager::Instance();
    SwitchSync(false);
    realms.SetUserId("c-1");
    EXPECT_FALSE(realms.UserId());
    EXPECT_FALSE(fs::exists(Db("c-1")));

    SwitchSync(true);
    for (const char* bad : {"../x", "a/b", "", "..", "c:1"}) {
        // Cleared on each pass, otherwise the refusal logged for the previous key would satisfy
        // the check.
        console.Clear();
        realms.SetUserId(bad);
        EXPECT_FALSE(realms.UserId()) << bad;
        EXPECT_TRUE(console.Contains("RealmManager.SetUserId refused a key that is no plain file name."))
            << bad;
    }
    // This is where "../x" would land if it were joined to the database folder unchecked.
    EXPECT_FALSE(fs::exists(files / "zel" / "x.realm"));
    // The directory iterator throws on a missing folder, so this needs the folder to exist as well
    // as to be empty.
    EXPECT_EQ(std::distance(fs::directory_iterator(files / "zel" / "database"), fs::directory_iterator{}), 0);

    // Two keys open; deleting closes both and removes only the current key's file.
    realms.SetUserId("c-a");
    auto a = realms.GetRealmInstance();
    realms.Add(Note{"x", "a", 1});
    realms.SetUserId("c-b");
    auto b = realms.GetRealmInstance();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    realms.DeleteRealmInstance();
    EXPECT_TRUE(a->IsClosed());
    EXPECT_TRUE(b->IsClosed());
    EXPECT_TRUE(fs::exists(Db("c-a")));
    EXPECT_FALSE(fs::exists(Db("c-b")));
}

TEST_F(RealmDb, DamagedOrNewerFilesOpenAsNoneAndStayUntouched) {
    auto& realms = RealmManager::Instance();
    fs::create_directories(Db("x").parent_path());
    // A SQLite file starts with a fixed header, so a page of 'z' is not a database. The later
    // comparison shows the file was neither replaced nor repaired.
    const std::string junk(4096, 'z');
    QvnTest::WriteFile(Db("damaged"), junk);
    realms.SetUserId("damaged");
    EXPECT_EQ(realms.GetRealmInstance(), nullptr);
    EXPECT_EQ(QvnTest::ReadFile(Db("damaged")), junk);

    {
        // Opened directly, not through the manager, to get a valid file. The block drops the
        // handle before the command line changes that file.
        auto realm = Realm::Open(Db("newer").string());
        realm->Write([] {});
    }
    const std::string sqlite = QvnTest::FindProgram("sqlite3");
    if (sqlite.empty()) GTEST_SKIP() << "sqlite3 command line not installed";
    QvnTest::ChildProcess cli;
    // Raises the stored version one above the 1 this code writes, as a later release would.
    ASSERT_TRUE(cli.Start({sqlite, Db("newer").string(), "PRAGMA user_version = 2;"}, scope.Root() / "o",
                          scope.Root() / "e"));
    ASSERT_EQ(cli.Wait(std::chrono::seconds(30)), 0);
    realms.SetUserId("newer");
    EXPECT_EQ(realms.GetRealmInstance(), nullptr);
    EXPECT_TRUE(console.Contains("schema version 2 is newer than 1"));

    // Without a files folder from the activity the fallback path is used.
    DemoPhone::JavaFakes::SetFilesDir(std::nullopt);
    EXPECT_EQ(RealmManager::GetWritableOsLocation(),
              "/data/data/" + Engine::Application::Identifier() + "/files");
    EXPECT_TRUE(console.Contains("Using fallback path"));
}

}  // namespace
