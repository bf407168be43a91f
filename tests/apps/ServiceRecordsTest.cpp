// What the services kept of a `qvn-client play` session, read as the demo reads it: the back
// end's records through its admin API (push registrations, each order's states, each mail's
// synchronisation, reading and move) and prosody's archive of the world room through
// apps/prosody/qvn-archive.lua.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "apps/PlayServices.hpp"
#include "apps/ToolRun.hpp"
#include "apps/backend/BackendFixture.hpp"
#include "support/Prosody.hpp"
#include "support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::vector<std::string> EventNames(const Json& subject) {
    std::vector<std::string> names;
    for (const auto& e : subject.value("events", Json::array())) names.push_back(e.value("event", ""));
    return names;
}

class ServiceRecords : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = QvnAppsTest::PlayServices::Missing(); !missing.empty())
            GTEST_SKIP() << missing;
        if (QvnTest::FindProgram("lua5.4").empty()) GTEST_SKIP() << "no lua5.4 (prosody's own interpreter)";
    }

    void Play(QvnAppsTest::PlayServices& services, const fs::path& data) {
        setenv("QVN_TRANSPORT_SETTINGS", (dir.Path() / "client-transport.json").c_str(), 1);
        auto args = services.PlayArguments(dir.Path(), data);
        const std::string tool = args.front();
        args.erase(args.begin());
        auto played = QvnAppsTest::RunTool(tool, args, dir.Path(), std::chrono::seconds(300));
        unsetenv("QVN_TRANSPORT_SETTINGS");
        ASSERT_EQ(played.status, 0) << played.out << played.err;
    }

    // The world room's archive as the reader prints it, one object a line.
    std::vector<Json> Archive(const std::string& room) {
        auto read = QvnAppsTest::RunTool(QvnTest::FindProgram("lua5.4"),
                                         {(QvnTest::SourceDir() / "apps/prosody/qvn-archive.lua").string(),
                                          (dir.Path() / "prosody" / "data").string(), room},
                                         dir.Path());
        EXPECT_EQ(read.status, 0) << read.err;
        std::vector<Json> lines;
        std::istringstream in(read.out);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(Json::parse(line, nullptr, false));
            EXPECT_TRUE(lines.back().is_object()) << line;
        }
        return lines;
    }

    QvnTest::TempDir dir{"service-records"};
};

TEST_F(ServiceRecords, TheServicesRecordsShowWhatTheSessionDid) {
    QvnAppsTest::PlayServices services;
    ASSERT_NO_FATAL_FAILURE(services.Start(dir.Path()));
    QvnTest::BackendProcess& backend = services.backend;
    const fs::path data = dir.Path() / "data";
    // The switch request refused: chat runs over XMPP, so prosody's archive has the message.
    ASSERT_GT(backend.AddKnob({{"path", "/zel/name/sdkswitch"}, {"always", true}, {"status", 503}}), 0);
    ASSERT_NO_FATAL_FAILURE(Play(services, data));

    // Push: the character's device token, registered once (stored as a digest only).
    const Json push = backend.Admin("GET", "/admin/push").Json();
    ASSERT_EQ(push["devices"].size(), 1u) << push.dump();
    const Json device = push["devices"][0];
    const std::string character = device.value("character_id", "");
    ASSERT_FALSE(character.empty());
    EXPECT_TRUE(device.value("token_sha256", "").starts_with("sha256:")) << device.dump();
    EXPECT_EQ(EventNames(device), std::vector<std::string>{"registered"});

    // The order: created, then its receipt verified and the order honoured.
    const Json orders = backend.Admin("GET", "/admin/pay/orders").Json()["orders"];
    ASSERT_FALSE(orders.empty());
    EXPECT_EQ(EventNames(orders.back()), (std::vector<std::string>{"created", "verified", "honoured"}))
        << orders.back().dump();
    EXPECT_EQ(orders.back()["events"][2].value("route", ""), orders.back().value("honour_route", "-"));

    // The mail: synchronised (its brief fetched), read, moved into the collection box.
    const Json mails = backend.Admin("GET", "/admin/mail?character_id=" + character).Json()["mails"];
    ASSERT_FALSE(mails.empty());
    const auto names = EventNames(mails.back());
    for (const char* expected : {"synchronised", "read", "moved"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end())
            << expected << mails.back().dump();
    EXPECT_LT(std::find(names.begin(), names.end(), "synchronised"),
              std::find(names.begin(), names.end(), "read"));
    for (const auto& e : mails.back()["events"])
        if (e["event"] == "moved") {
            EXPECT_EQ(e.value("note", ""), "box_id 1");
        }

    // prosody's archive of the world room holds the character's message.
    const std::string room = "world@" + services.prosody.MucDomain();
    const auto first = Archive(room);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NE(first[0].value("body", "").find("character " + character), std::string::npos)
        << first[0].dump();
    EXPECT_EQ(first[0]["attr"].value("type", ""), "groupchat");
    EXPECT_GT(first[0].value("when", 0), 0);

    // A room without an archive prints nothing; a bad command line is refused.
    EXPECT_TRUE(Archive("empty@" + services.prosody.MucDomain()).empty());
    auto bad = QvnAppsTest::RunTool(QvnTest::FindProgram("lua5.4"),
                                    {(QvnTest::SourceDir() / "apps/prosody/qvn-archive.lua").string(), "x"},
                                    dir.Path());
    EXPECT_EQ(bad.status, 2);
}

}  // namespace
