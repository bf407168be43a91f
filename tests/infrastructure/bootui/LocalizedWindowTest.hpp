#pragma once
// Windows of the boot UI with real language tables: a fresh data folder, an English table
// made by the independent encoder from the given texts, and a window scene.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/localization/LocalizationFixtures.hpp"
#include "engine/Application.hpp"
#include "engine/Prefs.hpp"
#include "tests/core/ui/WindowTestSupport.hpp"

namespace QvnBootUITest {

class LocalizedWindowTest : public QvnLocalizationTest::LocalizationFixtureTest {
protected:
    std::unique_ptr<QvnTest::WindowScene> scene;

    // Call first in SetUp; false (and the test skipped or failed) when it could not start.
    bool StartWithTexts(const std::vector<std::pair<std::string, std::string>>& texts) {
        LocalizationFixtureTest::SetUp();
        if (IsSkipped()) return false;
        Engine::ApplicationSettings app;
        app.persistentDataPath = (m_Dir / "data").string();
        if (Engine::Application::Apply(app).has_value()) {
            ADD_FAILURE() << "application paths refused";
            return false;
        }
        Engine::Prefs::Reload();
        setenv("LANGUAGE", "en_US", 1);
        const std::string folder(Qvn::Localization::LocalizationMgr::DefaultAssetPath);
        Encode(folder + "en.bytes", texts);
        Qvn::Localization::LocalizationMgr::ResetForTests();
        Qvn::Localization::LocalizationMgr::Init(folder, "");
        scene = std::make_unique<QvnTest::WindowScene>();
        return true;
    }
    void TearDown() override {
        scene.reset();
        Qvn::Localization::LocalizationMgr::ResetForTests();
        unsetenv("LANGUAGE");
        Engine::Prefs::DeleteAll();
        LocalizationFixtureTest::TearDown();
    }
    // A window template served under the UI root by its asset path.
    void Serve(const std::string& assetPath, Engine::ObjectTemplate root) {
        scene->content->templates["Assets/K5/Res/UI/Prefab/" + assetPath + ".prefab"] = {std::move(root), 0};
    }
};

}  // namespace QvnBootUITest
