// The index of downloaded code files: what it accepts, what makes it refused whole, and
// the check of a file against it. Also the settings asset's decoder and the wrong-time
// warning.
#include <gtest/gtest.h>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Module/ModuleIndex.hpp"
#include "engine/SceneObject.hpp"
#include "infrastructure/HotFix/HotFixMgr.hpp"
#include "infrastructure/HotFix/HotUpdateConfig.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

namespace {

using Engine::ModuleIndex;

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

const std::string kHello = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";  // "hello"

TEST(ModuleIndexTest, ReadsLinesOfNameSizeAndHash) {
    std::string upper = kHello;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto index = ModuleIndex::Parse(
        Bytes("\nGame.dll.bytes 5 " + upper + "\r\n\r\nB.patch.bytes 0 " + std::string(64, 'e') + "\n"));
    ASSERT_TRUE(index);
    ASSERT_EQ(index->Entries().size(), 2u);
    EXPECT_EQ(index->Entries()[0].fileName, "Game.dll.bytes");
    EXPECT_EQ(index->Entries()[0].size, 5u);
    EXPECT_EQ(index->Entries()[0].sha256, kHello);

    EXPECT_EQ(index->Verify("Game.dll.bytes", Bytes("hello")), "");
    EXPECT_EQ(index->Verify("Game.dll.bytes", Bytes("hellO")),
              "Game.dll.bytes does not match its hash in the index");
    EXPECT_EQ(index->Verify("Game.dll.bytes", Bytes("hello!")),
              "Game.dll.bytes has 6 bytes, the index says 5");
    EXPECT_EQ(index->Verify("Other.dll.bytes", Bytes("hello")), "Other.dll.bytes is not in the index");
    EXPECT_TRUE(ModuleIndex::Parse({})->Entries().empty());
}

TEST(ModuleIndexTest, ADamagedIndexIsRefusedWhole) {
    const std::string hash = " " + kHello;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a 5", "index line 1: expected three fields"},
        {"a  5" + hash, "index line 1: expected three fields"},
        {"a 5" + hash + " extra", "index line 1: expected three fields"},
        {"ok 5" + hash + "\n../a 5" + hash, "index line 2: not a file name"},
        {"a\\b 5" + hash, "index line 1: not a file name"},
        {"a -5" + hash, "index line 1: not a size"},
        {"a +5" + hash, "index line 1: not a size"},
        {"a 18446744073709551616" + hash, "index line 1: not a size"},
        {"a 5 " + kHello.substr(1), "index line 1: not a SHA-256 hash"},
        {"a 5 " + std::string(64, 'g'), "index line 1: not a SHA-256 hash"},
        {"a 5" + hash + "\na 6" + hash, "index line 2: the name a is listed twice"},
        {std::string(ModuleIndex::kMaxBytes + 1, '\n'), "the index is larger than 1048576 bytes"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        std::string error;
        EXPECT_FALSE(ModuleIndex::Parse(Bytes(text), &error));
        EXPECT_EQ(error, reason);
    }
}

TEST(HotUpdateConfigTest, TheSettingsAssetReadsItsFields) {
    Qvn::HotUpdateConfig::RegisterAssetType();
    auto decode = [](const std::string& json) {
        return std::dynamic_pointer_cast<Qvn::HotUpdateConfig>(Qvn::Settings::SettingsAssetTypes::Decode(
            std::make_shared<Engine::DataAsset>("HotUpdateConfig", "HotUpdateConfig", json)));
    };
    auto config = decode(R"({"HotupdateDllNames":["A.dll","B"],"HotupdateAsmdefNames":["C"],
                             "CannotAutoLoadDllNames":["B"],"AOTAssemblys":["mscorlib.dll"],
                             "BundlePath":"Assets/Code/"})");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->HotupdateDllNames, (std::vector<std::string>{"A.dll", "B"}));
    EXPECT_EQ(config->HotupdateAsmdefNames, (std::vector<std::string>{"C"}));
    EXPECT_EQ(config->CannotAutoLoadDllNames, (std::vector<std::string>{"B"}));
    EXPECT_EQ(config->AOTAssemblys, (std::vector<std::string>{"mscorlib.dll"}));
    EXPECT_EQ(config->BundlePath, "Assets/Code/");
    EXPECT_EQ(config->MetaBundlePath, "Assets/Domain/");  // a missing field keeps its default
    Engine::LogCapture log;
    EXPECT_EQ(decode(R"({"HotupdateDllNames":"A"})"), nullptr);
}

struct EarlyComponent : Engine::Component {};

TEST(HotFixMgrWarningTest, AComponentStartedBeforeItsAssemblyIsReported) {
    Engine::Loop loop;
    auto object = Engine::SceneObject::Create("Shop");
    const auto* component = object->AddComponent<EarlyComponent>();
    Engine::LogCapture log;
    HotFix::HotFixMgr::WarnWrongInitTime(*component, "GameA");
    ASSERT_EQ(log.Count(Engine::LogType::Error), 1u);
    const std::string line = log.Entries().at(0).message;
    EXPECT_EQ(line.rfind("热更dll:GameA", 0), 0u) << line;
    EXPECT_NE(line.find("Shop"), std::string::npos);
    EXPECT_NE(line.find("EarlyComponent"), std::string::npos);
    EXPECT_EQ(line.substr(line.size() - std::string("就启动了，真机上会有问题").size()),
              "就启动了，真机上会有问题");
}

}  // namespace
