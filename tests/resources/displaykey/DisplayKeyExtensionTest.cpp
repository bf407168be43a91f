// Display keys: tables merged in group and list order, type names and values, lookups and
// their messages, and groups whose list arrives with a streaming group.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Log.hpp"
#include "resources/Runtime/DisplayKey/DisplayKeyExtension.hpp"

using namespace Qvn;
using namespace Qvn::Displaykey;

namespace {

// The resource facade and the streaming groups as display keys see them: assets by path;
// a list placed in streaming groups is neither local nor loadable until one of them is
// retrieved.
class FakeResources : public IDisplayKeyResources {
public:
    // The attempt is counted before anything is decided, so loads also includes calls that return
    // null for a pending or unknown path.
    std::shared_ptr<Settings::ScriptableObject> LoadResource(const std::string& path) override {
        ++loads[path];
        if (Pending(path)) return nullptr;
        auto found = assets.find(path);
        return found == assets.end() ? nullptr : found->second;
    }
    // A pending path exists when localExist is false and is missing when it is true. This lets a
    // caller tell a list that will arrive later from one that isn't there at all.
    bool Exists(const std::string& path, bool localExist) override {
        return assets.contains(path) && !(localExist && Pending(path));
    }
    std::vector<std::string> GetBundleGroups(const std::string& path) override {
        auto found = groups.find(path);
        return found == groups.end() ? std::vector<std::string>() : found->second;
    }
    Engine::Event<const std::string&>& OnGroupRetrieveCompleted() override { return m_completed; }

    // The group is recorded before the event is raised, because a handler loads the list during
    // the event and would still get null otherwise.
    void Retrieve(const std::string& group) {
        retrieved.insert(group);
        m_completed.Raise(group);
    }

    std::map<std::string, std::shared_ptr<Settings::ScriptableObject>> assets;
    // Streaming groups by asset path; a path without an entry counts as local.
    std::map<std::string, std::vector<std::string>> groups;
    std::set<std::string> retrieved;
    // Load attempts by path. Reading a path that was never tried inserts a 0, so tests can compare
    // without looking it up first.
    std::map<std::string, int> loads;

private:
    // One retrieved group is enough: with {"sg1", "sg2"}, retrieving sg2 alone makes the path
    // available. A path listed with an empty set of groups would stay pending for good.
    bool Pending(const std::string& path) const {
        auto found = groups.find(path);
        if (found == groups.end()) return false;
        for (const auto& g : found->second)
            if (retrieved.contains(g)) return false;
        return true;
    }
    Engine::Event<const std::string&> m_completed;
};

std::shared_ptr<DisplayKeyPathAsset> Table(const std::string& type,
                                           std::vector<std::pair<int32_t, std::string>> rows) {
    auto table = std::make_shared<DisplayKeyPathAsset>();
    table->type = type;
    // The key goes in twice, as the map key and inside the row, and the two have to agree.
    for (auto& [key, path] : rows) table->paths.Set(key, DisplayKeyPath{key, path});
    return table;
}

std::shared_ptr<DKPathAssetList> List(std::vector<std::string> paths) {
    auto list = std::make_shared<DKPathAssetList>();
    list->paths = std::move(paths);
    return list;
}

class DisplayKeyExtensionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::SerializedUtils::SetSerializedLoader({});
        m_settings = std::make_shared<DisplayKeySettings>();
        // Written with backslashes on purpose of the check further down, where GetManifestPath
        // returns the same path with forward slashes.
        m_settings->manifestPath = "Assets\\DK\\list.asset";
        m_settings->resPath = "Assets/DK/Res";
        m_settings->typeNamePath = "Assets/DK/types.asset";
        // The lambda keeps its own shared pointer and hands out this same object, so groups set
        // later by a test are seen by the extension, and changes the extension makes are seen by
        // the test.
        Engine::BuiltinResources::Register("DisplayKeySettings", [s = m_settings] { return s; });
        m_resources = std::make_shared<FakeResources>();
        auto types = std::make_shared<DKTypeDef>();
        // A type's value is its position plus one: Hero is 1 and Item is 2, which leaves 0 for
        // names not in this list.
        types->typeNames = {"Hero", "Item"};
        m_resources->assets["Assets/DK/types.asset"] = types;
        DisplayKeyExtension::SetResources(m_resources);
    }
    void TearDown() override {
        // The extension, the serialized cache and the builtin registry are static and outlive the
        // fixture. Each is emptied here so that the next test builds its tables from its own
        // settings and assets.
        DisplayKeyExtension::ResetForTests();
        DisplayKeyExtension::SetResources(nullptr);
        m_settings->DestroyObject();
        Settings::SerializedUtils::ClearCacheForTests();
        Engine::BuiltinResources::Unregister("DisplayKeySettings");
    }

    void Put(const std::string& path, std::shared_ptr<Settings::ScriptableObject> asset) {
        m_resources->assets[path] = std::move(asset);
    }

    std::shared_ptr<DisplayKeySettings> m_settings;
    std::shared_ptr<FakeResources> m_resources;
};

TEST_F(DisplayKeyExtensionTest, TablesMergeInGroupAndListOrder) {
    // Groups and assets have to be in place before the first lookup, since that is what builds the
    // tables.
    m_settings->groups = {"Extra"};
    // Kept in a variable to check later that merging changes this very object.
    auto first = Table("Hero", {{1, "h1a"}, {2, "h2"}});
    Put("Assets/DK/list.asset", List({"Assets/DK/hero1.asset", "Assets/DK/item.asset",
                                      "Assets/DK/hero2.asset", "Assets/DK/missing.asset"}));
    Put("Assets/DK/hero1.asset", first);
    Put("Assets/DK/item.asset", Table("Item", {{1, "i1"}, {3, "i3"}}));
    Put("Assets/DK/hero2.asset", Table("Hero", {{1, "h1b"}}));
    Put("Assets/DK/Extra/list.asset", List({"Assets/DK/Extra/hero.asset"}));
    // The rows are deliberately out of order, and key 2 repeats one from the main group, to show
    // both the sorting and the override.
    Put("Assets/DK/Extra/hero.asset", Table("Hero", {{9, "h9"}, {2, "h2x"}, {3, "h3"}}));

    Engine::LogCapture log;
    struct Case {
        int32_t key, type;  // type 0: any type
        const char* path;
    } cases[] = {
        {1, 0, "h1b"},  // the later table of a type wins
        {2, 0, "h2x"},  // a later group too
        {3, 0, "h3"},   // a key in two types: the type added first
        {3, 2, "i3"},  {1, 2, "i1"}, {9, 1, "h9"},
    };
    // Key 3 is in Item as i3 from the main group and in Hero as h3 from Extra. Without a type the
    // answer is h3, because Hero was the first type added, even though its key 3 arrived last.
    // Asking for type 2 gives i3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.type == 0 ? DisplayKeyExtension::ToDisplayKeyAssetPath(c.key)
                              : DisplayKeyExtension::ToDisplayKeyAssetPath(c.key, c.type),
                  c.path);
    }

    const auto& tables = DisplayKeyExtension::DisplayKeyAsset();
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables.begin()->first, 1);
    std::vector<int32_t> heroKeys;
    for (const auto& row : tables.begin()->second->paths) heroKeys.push_back(row.first);
    EXPECT_EQ(heroKeys, (std::vector<int32_t>{1, 2, 3, 9}));  // sorted by key
    EXPECT_EQ(tables.begin()->second->paths.Get(1).ToString(), "DisplayPath[key:1, obj:h1b]");

    // The main group joins the settings' own list, and the first table of a type is the
    // entry the later ones merge into.
    EXPECT_EQ(m_settings->groups, (std::vector<std::string>{"Main", "Extra"}));
    EXPECT_EQ(tables.begin()->second, first);
    // Keys 1 and 2 were there from the start and Extra adds 9 and 3. The second values for 1 and 2
    // replace rows and don't raise the count.
    EXPECT_EQ(first->paths.Count(), 4);
    EXPECT_EQ(first->paths.Get(1).objPath, "h1b");
    // A table that does not load is skipped without a word.
    EXPECT_EQ(log.Count(Engine::LogType::Error), 0u);

    EXPECT_EQ(DisplayKeyExtension::GetManifestPath("Main"), "Assets/DK/list.asset");
    // A group other than Main puts its name in front of the list's file name, and for the resource
    // folder below it is appended at the end.
    EXPECT_EQ(DisplayKeyExtension::GetManifestPath("Extra"), "Assets/DK/Extra/list.asset");
    EXPECT_EQ(DisplayKeyExtension::GetGroupResFolder("Main"), "Assets/DK/Res");
    EXPECT_EQ(DisplayKeyExtension::GetGroupResFolder("Extra"), "Assets/DK/Res/Extra");
}

TEST_F(DisplayKeyExtensionTest, TypeNamesValuesAndLookupMessages) {
    struct ValueCase {
        const char* name;
        bool ok;
        int32_t value;
    } values[] = {{"", false, -1}, {"Hero", true, 1}, {"Item", true, 2}, {"Nope", true, 0}};
    // An empty name fails and gives -1, while an unknown name succeeds with 0, so a true result
    // alone doesn't prove that the type is defined.
    for (const auto& c : values) {
        SCOPED_TRACE(c.name);
        // No case expects 99, so a call that left the output untouched would be noticed, on
        // failure as well.
        int32_t value = 99;
        EXPECT_EQ(DisplayKeyExtension::GetDKTypeValue(c.name, value), c.ok);
        EXPECT_EQ(value, c.value);
    }
    struct NameCase {
        int32_t value;
        bool ok;
        const char* name;
    } names[] = {{0, false, ""}, {1, true, "Hero"}, {2, true, "Item"}, {3, false, ""}, {-1, false, ""}};
    for (const auto& c : names) {
        SCOPED_TRACE(c.value);
        // A failed lookup has to clear the name, not leave the caller's old text in it.
        std::string name = "unset";
        EXPECT_EQ(DisplayKeyExtension::GetDKTypeName(c.value, name), c.ok);
        EXPECT_EQ(name, c.name);
    }

    // This group has no list asset. That is logged as an error and the main group's tables are
    // still merged.
    m_settings->groups = {"Gone"};
    Put("Assets/DK/list.asset",
        List({"Assets/DK/hero.asset", "Assets/DK/unknown.asset", "Assets/DK/bad.asset"}));
    Put("Assets/DK/hero.asset", Table("Hero", {{1, "h1"}}));
    Put("Assets/DK/unknown.asset", Table("Nope", {{50, "n50"}}));
    Put("Assets/DK/bad.asset", Table("", {{60, "b60"}}));
    Engine::LogCapture log;
    // The two entries are Hero as type 1 and the table named "Nope" as type 0. The table with an
    // empty type name is reported and left out, so its key 60 can serve as the missing key below.
    EXPECT_EQ(DisplayKeyExtension::DisplayKeyAsset().size(), 2u);
    EXPECT_TRUE(log.Contains("Assets/DK/bad.asset  类型错误，无法解析"));
    EXPECT_TRUE(log.Contains("DisplayKey列表文件加载失败: Assets/DK/Gone/list.asset"));
    EXPECT_EQ(DisplayKeyExtension::ToDisplayKeyAssetPath(50, 0), "n50");  // an unknown type name is type 0

    struct Miss {
        int32_t type;  // -100: any type
        const char* message;
    } misses[] = {
        {-100, "dk:60 在所有的dk表中找不到"},
        {1, "dk:60 在类型Hero的dk表中找不到"},
        {2, "dk:60 没有找到类型Item的dk表"},
        {7, "dk:60 没有找到类型7的dk表"},
    };
    // Each miss has its own message: type 1 has a table without the key, type 2 has a name but no
    // table, and type 7 has no name either, so its number is printed.
    for (const auto& c : misses) {
        SCOPED_TRACE(c.message);
        // Emptied for each case, so a message logged by an earlier lookup can't satisfy this one.
        log.Clear();
        // Here -100 selects the overload without a type, because 0 is a real type in this test and
        // would search only the table of unknown names.
        EXPECT_EQ(c.type == -100 ? DisplayKeyExtension::ToDisplayKeyAssetPath(60)
                                 : DisplayKeyExtension::ToDisplayKeyAssetPath(60, c.type),
                  "");
        EXPECT_TRUE(log.Contains(c.message));
    }
}

TEST_F(DisplayKeyExtensionTest, LateGroupMergesAtEachRetrievalOfItsStreamingGroups) {
    // The switch is shared by the whole process, so its old value is put back at the end. The
    // checks in between are EXPECTs, which carry on after a failure; an ASSERT would return and
    // skip that last line.
    bool wasEnabled = D::IsEnabled();
    D::SetEnable(true);
    m_settings->groups = {"Late"};
    Put("Assets/DK/list.asset", List({"Assets/DK/hero.asset"}));
    Put("Assets/DK/hero.asset", Table("Hero", {{5, "main5"}}));
    auto late = Table("Hero", {{5, "late5"}});
    Put("Assets/DK/Late/list.asset", List({"Assets/DK/Late/hero.asset"}));
    Put("Assets/DK/Late/hero.asset", late);
    // From here the list is pending, although its asset is already in the fake.
    m_resources->groups["Assets/DK/Late/list.asset"] = {"sg1", "sg2"};

    Engine::LogCapture log;
    EXPECT_EQ(DisplayKeyExtension::ToDisplayKeyAssetPath(5), "main5");
    EXPECT_TRUE(log.Contains("Add dynamic displayKey: Assets/DK/Late/list.asset"));
    // The first lookup only notes the list for later and doesn't try to load it.
    EXPECT_EQ(m_resources->loads["Assets/DK/Late/list.asset"], 0);

    // The event is raised for this group too, but the list isn't placed in it, so nothing is
    // merged.
    m_resources->Retrieve("other");
    EXPECT_EQ(DisplayKeyExtension::ToDisplayKeyAssetPath(5), "main5");

    // The second of the two groups arrives first, which shows that neither their order nor the
    // full set matters.
    m_resources->Retrieve("sg2");
    EXPECT_EQ(DisplayKeyExtension::ToDisplayKeyAssetPath(5), "late5");
    EXPECT_TRUE(log.Contains("Load dynamic displayKey: Assets/DK/Late/list.asset, StreamingGroup = sg2"));

    // Every later retrieval of one of its groups merges the list again.
    late->paths.Set(5, DisplayKeyPath{5, "late5b"});
    m_resources->Retrieve("sg1");
    EXPECT_EQ(DisplayKeyExtension::ToDisplayKeyAssetPath(5), "late5b");
    // One load for sg2 and one for sg1; the first lookup and the unrelated group added none.
    EXPECT_EQ(m_resources->loads["Assets/DK/Late/list.asset"], 2);
    D::SetEnable(wasEnabled);
}

}  // namespace
