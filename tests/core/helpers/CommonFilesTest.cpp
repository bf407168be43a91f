#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Utils/CommonFiles.hpp"
#include "engine/Log.hpp"
#include "support/TestSupport.hpp"

using namespace Qvn;
namespace fs = std::filesystem;

TEST(CommonFiles, WriteAddsTheMarkAndReadTextDecodesEveryMark) {
    QvnTest::TempDir dir("files");
    std::string path = (dir / "a.txt").string();
    Common::Write(path, "");
    EXPECT_EQ(QvnTest::ReadFile(path), "\xEF\xBB\xBF");
    EXPECT_EQ(Common::ReadText(path), "");
    Common::Write(path, "h\xC3\xA9llo \xE4\xB8\xAD");
    EXPECT_EQ(QvnTest::ReadFile(path), "\xEF\xBB\xBFh\xC3\xA9llo \xE4\xB8\xAD");
    EXPECT_EQ(Common::ReadText(path), "h\xC3\xA9llo \xE4\xB8\xAD");

    using namespace std::string_literals;
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"plain", "plain"},
        {"\xFF\xFE"
         "A\0\xE9\0"s,
         "A\xC3\xA9"},                        // UTF-16 LE
        {"\xFE\xFF\0A\0\xE9"s, "A\xC3\xA9"},  // UTF-16 BE
        {"\xFF\xFE\0\0"
         "A\0\0\0\x00\xF6\x01\0"s,
         "A\xF0\x9F\x98\x80"},                       // UTF-32 LE
        {"\0\0\xFE\xFF\0\0\0A"s, "A"},               // UTF-32 BE
        {"bad \xC3 byte", "bad \xEF\xBF\xBD byte"},  // ill-formed UTF-8
        {"\xFF\xFE"
         "A"s,
         "\xEF\xBF\xBD"},  // odd UTF-16 tail
    };
    for (const auto& c : cases) {
        QvnTest::WriteFile(path, c.bytes);
        EXPECT_EQ(Common::ReadText(path), c.text);
    }
    EXPECT_THROW(Common::ReadText((dir / "missing.txt").string()), fs::filesystem_error);
    EXPECT_THROW(Common::Write((dir / "no" / "folder.txt").string(), "x"), fs::filesystem_error);
}

TEST(CommonFiles, CopyToCopiesTheRestInChunksAndChecksItsStreams) {
    std::string data(200000, 'x');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    auto source = Common::String2Stream(data);
    source.seekg(100);
    std::ostringstream out;
    Common::CopyTo(source, out, 4096);
    EXPECT_EQ(out.str(), data.substr(100));
    // At its end: nothing more, no failure, and the source stays usable.
    Common::CopyTo(source, out);
    EXPECT_EQ(out.str().size(), data.size() - 100);
    source.seekg(0);
    EXPECT_EQ(source.get(), 'a');

    EXPECT_THROW(Common::CopyTo(&source, nullptr), std::invalid_argument);
    EXPECT_THROW(Common::CopyTo(source, out, 0), std::invalid_argument);
    std::ifstream closedIn;
    try {
        Common::CopyTo(closedIn, out);
        FAIL() << "closed source copied";
    } catch (const Common::ObjectDisposedError& e) {
        EXPECT_STREQ(e.what(), "CopyTo() : ObjectDisposed_StreamClosed");
        EXPECT_EQ(e.ObjectName(), "");
    }
    std::ofstream closedOut;
    try {
        Common::CopyTo(source, closedOut);
        FAIL() << "copied to a closed destination";
    } catch (const Common::ObjectDisposedError& e) {
        EXPECT_EQ(e.ObjectName(), "destination");
    }
    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    EXPECT_THROW(Common::CopyTo(source, broken), Common::NotSupportedError);
}

TEST(CommonFiles, FolderListingAndComparison) {
    QvnTest::TempDir a("cmpA"), b("cmpB");
    fs::create_directories(a / "x" / "deep");
    fs::create_directories(a / "y");
    QvnTest::WriteFile(a / "z.bin", "");
    EXPECT_EQ(Common::GetSubDirectoryNames(a.Path().string()), (std::vector<std::string>{"x", "y"}));
    {
        // The file system's order, as readdir gives it (hashed on most file systems), not sorted.
        QvnTest::TempDir many("subdirs");
        for (int i = 0; i < 24; ++i) fs::create_directories(many / ("d" + std::to_string(i)));
        QvnTest::WriteFile(many / "file", "");
        std::vector<std::string> listed;
        if (DIR* dir = ::opendir(many.Path().c_str())) {
            while (dirent* e = ::readdir(dir)) {
                std::string name = e->d_name;
                if (name != "." && name != ".." && fs::is_directory(many / name)) listed.push_back(name);
            }
            ::closedir(dir);
        }
        EXPECT_EQ(Common::GetSubDirectoryNames(many.Path().string()), listed);
    }
    EXPECT_THROW(Common::GetSubDirectoryNames((a / "none").string()), fs::filesystem_error);

    std::string none1 = (a / "missing1").string(), none2 = (a / "missing2").string();
    EXPECT_TRUE(Common::CompareFileDirectory(none1, none2));
    EXPECT_FALSE(Common::CompareFileDirectory(a.Path().string(), none2));

    QvnTest::TempDir c("cmpC"), d("cmpD");
    // Same names and sizes in different subfolders and with different contents: equal.
    fs::create_directories(c / "one");
    fs::create_directories(d / "two" / "three");
    QvnTest::WriteFile(c / "one" / "a.txt", "0123456789");
    QvnTest::WriteFile(d / "two" / "three" / "a.txt", "abcdefghij");
    QvnTest::WriteFile(c / "b.txt", "1");
    QvnTest::WriteFile(d / "b.txt", "2");
    EXPECT_TRUE(Common::CompareFileDirectory(c.Path().string(), d.Path().string()));
    QvnTest::WriteFile(d / "b.txt", "22");
    EXPECT_FALSE(Common::CompareFileDirectory(c.Path().string(), d.Path().string()));
    QvnTest::WriteFile(d / "b.txt", "2");
    QvnTest::WriteFile(d / "extra.txt", "");
    EXPECT_FALSE(Common::CompareFileDirectory(c.Path().string(), d.Path().string()));
    fs::create_directories(b / "empty1");
    fs::create_directories(b / "empty2" / "sub");
    EXPECT_TRUE(Common::CompareFileDirectory((b / "empty1").string(), (b / "empty2").string()));
}

TEST(CommonFiles, RelativePaths) {
    EXPECT_EQ(Common::GetRelativePath("Assets/UI/a.png", "Assets/UI"), "a.png");
    EXPECT_EQ(Common::GetRelativePath("Assets/UI/a.png", "Assets/UI/"), "a.png");
    EXPECT_EQ(Common::GetRelativePath("C:\\x\\y.txt", "C:\\x", "\\"), "y.txt");
    EXPECT_EQ(Common::GetRelativePath("Assets/UI/a.png", "Assets/UI", ""), "/a.png");
    try {
        Common::GetRelativePath("Assets/UI/a.png", "Sounds");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Assets/UI/a.png not contain Sounds");
    }
    EXPECT_THROW(Common::GetRelativePath("Assets/UI", "Assets/UI"), std::out_of_range);
    // A folder in the middle of the path, or a sibling sharing its first letters.
    EXPECT_THROW(Common::GetRelativePath("Pack/Assets/UI/a.png", "Assets/UI"), std::runtime_error);
    EXPECT_THROW(Common::GetRelativePath("Assets/UIX/a.png", "Assets/UI"), std::runtime_error);
}

TEST(CommonFiles, XmlAttributesReadAndWrittenWellFormed) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<root><item id=\"7\" name=\"\" /></root>"));
    pugi::xml_node item = doc.child("root").child("item");
    EXPECT_EQ(Common::ParseXmlNodeAttribute(item, "id", "none"), "7");
    EXPECT_EQ(Common::ParseXmlNodeAttribute(item, "name", "none"), "");
    EXPECT_EQ(Common::ParseXmlNodeAttribute(item, "missing", "none"), "none");
    auto toInt = [](const std::string& s) { return std::stoi(s); };
    EXPECT_EQ(Common::ParseXmlNodeAttribute(item, "id", -1, toInt), 7);
    EXPECT_EQ(Common::ParseXmlNodeAttribute(item, "missing", -1, toInt), -1);
    EXPECT_EQ(Common::ParseXmlNodeAttribute(pugi::xml_node(), "id", "dflt"), "dflt");

    pugi::xml_document out;
    pugi::xml_node root = out.append_child("root");
    Common::WriteElementAttribute(root, "item", {"id", "7", "name"});
    Common::WriteElementAttribute(root, "quote", {"text", "a<b & \"c\"", "zh", "\xE4\xB8\xAD"});
    pugi::xml_node written = root.child("item");
    EXPECT_STREQ(written.attribute("id").value(), "7");
    ASSERT_TRUE(written.attribute("name"));
    EXPECT_STREQ(written.attribute("name").value(), "");
    for (auto bad : std::vector<std::vector<std::string>>{
             {"id", "1", "id", "2"}, {"1st", "x"}, {"a b", "x"}, {"ok", "bell\x07"}}) {
        EXPECT_THROW(Common::WriteElementAttribute(root, "bad", bad), std::invalid_argument) << bad[0];
    }
    EXPECT_THROW(Common::WriteElementAttribute(root, "<x>", {}), std::invalid_argument);
    EXPECT_FALSE(root.child("bad"));

    QvnTest::TempDir dir("xml");
    std::string file = (dir / "out.xml").string();
    ASSERT_TRUE(out.save_file(file.c_str()));
    pugi::xml_document back;
    ASSERT_TRUE(back.load_file(file.c_str()));
    EXPECT_STREQ(back.child("root").child("quote").attribute("text").value(), "a<b & \"c\"");
    std::string xmllint = QvnTest::FindProgram("xmllint");
    if (xmllint.empty())
        GTEST_SKIP() << "xmllint is not installed: independent well-formedness check skipped";
    QvnTest::ChildProcess lint;
    ASSERT_TRUE(lint.Start({xmllint, "--noout", file}, dir / "lint.out", dir / "lint.err"));
    EXPECT_EQ(lint.Wait(std::chrono::seconds(20)), 0) << QvnTest::ReadFile(dir / "lint.err");
}

namespace {
struct Account {
    std::string name;
    int level = 0;
    bool operator==(const Account&) const = default;
};
void from_json(const nlohmann::json& j, Account& a) {
    j.at("name").get_to(a.name);
    j.at("level").get_to(a.level);
}
}  // namespace

TEST(CommonFiles, SafeDeserializeLogsFailuresAndAnswersTheDefault) {
    Engine::LogCapture cap;
    EXPECT_EQ(Common::SafeDeserialize<Account>(R"({"name":"ann","level":3})"), (Account{"ann", 3}));
    EXPECT_EQ(Common::SafeDeserialize<Account>(""), Account{});
    EXPECT_TRUE(cap.Entries().empty());
    EXPECT_EQ(Common::SafeDeserialize<Account>("{\"name\": "), Account{});
    ASSERT_EQ(cap.Count(Engine::LogType::Error), 1u);
    EXPECT_EQ(cap.Entries()[0].message.rfind("Failed to deserialize {\"name\": : ", 0), 0u);
    EXPECT_NE(cap.Entries()[0].message.find(" \n "), std::string::npos);
    EXPECT_EQ(Common::SafeDeserialize<Account>(R"({"name":"ann","level":"high"})"), Account{});  // wrong type
    EXPECT_EQ(Common::SafeDeserialize<std::vector<int>>("[1,2,3]"), (std::vector<int>{1, 2, 3}));
    // Nesting beyond the limit is a failure, not a stack exhaustion.
    std::string deep(2000, '[');
    EXPECT_TRUE(Common::SafeDeserialize<std::vector<int>>(deep + std::string(2000, ']')).empty());
    EXPECT_EQ(cap.Count(Engine::LogType::Error), 3u);
}
