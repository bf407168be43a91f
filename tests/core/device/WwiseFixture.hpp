/*
 * Gives a test a sound manager with local surroundings: files below m_Dir, lambdas for the bundle
 * records, and a log and journal that can be searched. SetUp resets the shared engine state and
 * installs the loaders, but does not start the manager; a test first writes banks and tables with
 * the Write methods and then calls SDKWwiseMgr::Init itself. After that Beat moves the unload
 * countdown, and Journal and LogCount tell what happened. TearDown takes the hooks out again,
 * since they sit in static state that outlasts the fixture.
 */
#pragma once
// The audio manager over content in a temporary folder: tables written by the object-graph
// writer, banks in the sound engine's format, bundle records answered from a small table,
// preferences in the test's own data folder and the heartbeat timer service started.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/Runtime/Timer/TimerManager.hpp"
#include "core/Runtime/Device/Wwise/SDKWwiseMgr.hpp"
#include "core/Runtime/TextAssetEx/TextAssetSource.hpp"
#include "engine/Application.hpp"
#include "engine/Audio/BankFormat.hpp"
#include "engine/Audio/SoundEngine.hpp"
#include "engine/Log.hpp"
#include "engine/Prefs.hpp"
#include "engine/SceneObject.hpp"
#include "engine/SystemInfo.hpp"
#include "support/TestSupport.hpp"

namespace QvnTest {

class WwiseFixture : public ::testing::Test {
protected:
    static constexpr const char* kRoot = "Assets/Audio";
    static constexpr const char* kPlatformDir = "Assets/Audio/Android";

    void SetUp() override {
        // The paths must be applied before Prefs::Reload, so that the preferences come from this
        // test's folder. If Apply fails, the assertion ends SetUp; gtest then skips the test body
        // but still runs TearDown.
        Engine::ApplicationSettings app;
        app.persistentDataPath = (m_Dir / "data").string();
        app.streamingAssetsPath = (m_Dir / "package").string();
        app.temporaryCachePath = (m_Dir / "temp").string();
        ASSERT_FALSE(Engine::Application::Apply(app).has_value());
        Engine::Prefs::Reload();
        Engine::SystemInfo::Reset();
        Engine::Audio::SoundEngine::Reset();
        Qvn::SDKWwiseMgr::ResetForTests();
        Qvn::TimerManager::Init();

        auto settings = std::make_shared<SDK::Wwise::WwiseSettings>();
        settings->audioRootPath = kRoot;
        // The asked path is ignored: a settings request gets this one object, with kRoot as the
        // audio root.
        Qvn::Settings::SerializedUtils::SetSerializedLoader(
            [settings](const std::string&) -> std::shared_ptr<Qvn::Settings::ScriptableObject> {
                return settings;
            });

        m_Source = std::make_shared<Qvn::Misc::FileTextAssetSource>((m_Dir / "content").string());
        Qvn::Misc::TextAssets::SetSource(m_Source);
        // A missing file becomes nullopt, so a test can make a table unreadable by deleting it.
        // The bytes are copied because the stream ends with this call.
        Qvn::DataFormatter::SetAssetSource([](std::string_view path) -> std::optional<std::vector<uint8_t>> {
            auto stream = Qvn::Misc::TextAssets::LoadTextUnmanagedStream(std::string(path));
            if (!stream) return std::nullopt;
            auto bytes = stream->Bytes();
            return std::vector<uint8_t>(bytes.begin(), bytes.end());
        });

        Qvn::SDKWwiseMgr::ContentServices services;
        // The disk is looked at on each call, so a file written or removed after SetUp counts at
        // once. A path in m_Pending gets the bundle "pending", whose hash "pending-hash" fails
        // inPackOrCached: it is known but not at hand.
        services.bundleName = [this](const std::string& path) -> std::string {
            if (m_Pending.contains(path)) return "pending";
            return std::filesystem::exists(m_Dir / "content" / path) ? "audio" : "";
        };
        services.bundleHash = [](const std::string& bundle) { return bundle + "-hash"; };
        services.inPackOrCached = [](const std::string& bundle, const std::string& hash) {
            return bundle == "audio" && hash == "audio-hash";
        };
        services.assetExists = [this](const std::string& path) { return m_Global && path == m_GlobalPath; };
        services.loadSceneObject = [this](const std::string&) {
            return Engine::SceneObject::CreateTemplate("WwiseGlobal(Clone)");
        };
        Qvn::SDKWwiseMgr::SetContentServices(services);

        m_LogHandle = Engine::Log::AddThreadedListener([this](const Engine::LogEntry& e) {
            std::lock_guard lock(m_LogLock);
            m_Log.push_back(e);
        });
    }

    void TearDown() override {
        // Removed first, because the listener writes to m_Log under m_LogLock, and both end with
        // the fixture.
        Engine::Log::RemoveListener(m_LogHandle);
        Qvn::SDKWwiseMgr::ResetForTests();
        Engine::Audio::SoundEngine::Reset();
        Qvn::TimerManager::DeInit();
        Qvn::Misc::TextAssets::SetSource(nullptr);
        Qvn::DataFormatter::SetAssetSource(nullptr);
        Qvn::Settings::SerializedUtils::SetSerializedLoader({});
        Qvn::Settings::SerializedUtils::ClearCacheForTests();
        Engine::SystemInfo::Reset();
        Engine::Prefs::Reload();
    }

    void WriteContent(const std::string& path, const std::vector<uint8_t>& bytes) {
        auto file = m_Dir / "content" / path;
        std::filesystem::create_directories(file.parent_path());
        WriteFile(file, std::string(bytes.begin(), bytes.end()));
    }

    // A bank file named after the bank; its events last `duration` seconds.
    void WriteBank(const std::string& bank, std::vector<std::string> events, float duration = 1.0f) {
        // The bank name may hold a folder: "English(US)/VO" becomes
        // Assets/Audio/Android/English(US)/VO.bytes, and WriteContent makes the folder.
        Engine::Audio::BankContent content{bank, {}};
        for (auto& e : events) content.events.push_back({std::move(e), duration});
        WriteContent(std::string(kPlatformDir) + "/" + bank + ".bytes", Engine::Audio::WriteBank(content));
    }

    void WriteTables(const Qvn::SDKWwiseMgr::EventTable& events,
                     const Qvn::SDKWwiseMgr::MultilingualTable& multi,
                     const Qvn::SDKWwiseMgr::DependencyTable& deps) {
        const std::string dir = kPlatformDir;
        WriteContent(dir + "/soundBankEvents.bytes", Qvn::DataFormatter::ToBytes(events));
        WriteContent(dir + "/multilingualSoundBankDics.bytes", Qvn::DataFormatter::ToBytes(multi));
        WriteContent(dir + "/dependenceBank.bytes", Qvn::DataFormatter::ToBytes(deps));
    }

    // Runs n heartbeats.
    static void Beat(int n = 1) {
        // Calls the callback itself, without the timer service, so a test need not pass the 3 s
        // between beats.
        for (int i = 0; i < n; ++i) Qvn::SDKWwiseMgr::TimerCallback();
    }

    static std::vector<std::string> Journal(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& line : Engine::Audio::SoundEngine::Journal()) {
            // rfind at position 0 looks only at the start of the line. A prefix without a closing
            // space also matches longer names: "LoadBankMemoryView UI" would match a bank UIExtra.
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        }
        return out;
    }

    int LogCount(const std::string& text) {
        std::lock_guard lock(m_LogLock);
        int n = 0;
        // Adds one per entry that holds the text, however often it occurs there. Entries gather
        // from SetUp on and are not cleared, so a count covers the whole test.
        for (const auto& e : m_Log) n += e.message.find(text) != std::string::npos;
        return n;
    }

    TempDir m_Dir{"wwise"};
    std::shared_ptr<Qvn::Misc::FileTextAssetSource> m_Source;
    std::set<std::string> m_Pending;
    bool m_Global = true;
    std::string m_GlobalPath = "Assets/Audio/WwiseGlobal.prefab";
    int m_LogHandle = 0;
    std::mutex m_LogLock;
    std::vector<Engine::LogEntry> m_Log;
};

}  // namespace QvnTest
