/*
 * Builds a small live scene around one loaded data asset so that tests can step an animator by
 * hand and read what it wrote. SetUp makes the loop, then the camera, then loads the "model" data;
 * a test calls Hero to build the animated object, Frame to advance time, and the readers to
 * inspect each renderer's property block. The fixture directory is shared by the whole process,
 * while loop, camera and hero are made anew for each test. A derived SetUp has to check IsSkipped
 * after calling this one, because a skip returns before the loop and the data exist.
 */
#pragma once
// Baked-animation fixtures written once per run by make_baked.py (the Debian interpreter's
// json), and a scene: a hero with two tagged renderers ("A", "B") and three bones under
// "Root", driven by a loop stepped by hand.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/AnimatorHash.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/RenderSettings.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Material.hpp"
#include "engine/UI/Renderer.hpp"
#include "support/TestSupport.hpp"
#include "vertexanim/BakedAnimationData.hpp"
#include "vertexanim/CustomAnimator.hpp"

namespace VertexAnimTest {

using namespace VertexAnimation;

inline const std::string& FixtureDir() {
    // Made once per process and removed at its exit.
    static QvnTest::TempDir dir("baked");
    static std::string path;
    static bool made = false;
    if (!made) {
        // Set before the attempt, so a failed run is remembered as an empty path and later tests
        // skip at once instead of launching the script again.
        made = true;
        path = dir.Path().string();
        QvnTest::ChildProcess child;
        const std::string python = QvnTest::PythonPath();
        if (python.empty() ||
            !child.Start(
                {python, (QvnTest::SourceDir() / "tests/vertexanim/make_baked.py").string(), path}) ||
            child.Wait(std::chrono::seconds(60)) != 0) {
            path.clear();
        }
    }
    return path;
}

// `name` is both the file name without its extension and the label in the error line if the data
// is refused, in which case the result is nullptr.
inline std::shared_ptr<const BakedAnimationData> LoadFixture(const std::string& name) {
    return BakedAnimationData::FromJson(QvnTest::ReadFile(FixtureDir() + "/" + name + ".json"), name);
}

class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (FixtureDir().empty()) GTEST_SKIP() << "python3 could not write the fixtures";
        Engine::RenderSettings::ResetForTests();
        m_Loop = std::make_unique<Engine::Loop>();
        // A camera that sees the model at the origin: renderers are visible only to cameras.
        m_Camera = Engine::SceneObject::Create("camera");
        m_Camera->SetPosition({0, 0, -10});
        m_Camera->AddComponent<Engine::Camera>();
        m_Data = LoadFixture("model");
        ASSERT_NE(m_Data, nullptr);
    }
    void TearDown() override {
        // Released in the reverse of the order in which they were made, with the loop last.
        m_Hero.reset();
        m_Camera.reset();
        m_Loop.reset();
        Engine::RenderSettings::ResetForTests();
    }

    // The hero with the wrapper woken over `data` (nullptr: none).
    AnimatorWrapper* Hero(std::shared_ptr<const BakedAnimationData> data) {
        m_Hero = Engine::SceneObject::Create("hero");
        // Inactive while it is assembled: the wrapper wakes at SetActive(true) below, when the
        // renderers, bones and data are all in place.
        m_Hero->SetActive(false);
        for (const char* name : {"A", "B"}) {
            auto* child = Engine::SceneObject::Create(name, m_Hero.get()).get();
            m_Renderers[name] = child->AddComponent<Engine::MeshRenderer>();
            child->AddComponent<RendererTag>();
        }
        auto* root = Engine::SceneObject::Create("Root", m_Hero.get()).get();
        for (int i = 0; i < 3; ++i)
            m_Bones[i] = Engine::SceneObject::Create("Bone" + std::to_string(i), root).get();
        auto* wrapper = m_Hero->AddComponent<AnimatorWrapper>();
        wrapper->SetAnimationData(std::move(data));
        m_Hero->SetActive(true);
        return wrapper;
    }

    static CustomAnimator* Custom(AnimatorWrapper* wrapper) {
        return dynamic_cast<CustomAnimator*>(wrapper->animator());
    }
    // The default step is a binary fraction, so sums stay exact: eight frames make 1.0 s with no
    // rounding.
    void Frame(double dt = 0.125) { m_Loop->Step(dt); }

    // Call Hero first and pass "A" or "B": another name would add a null entry to the map and then
    // dereference it.
    Engine::Vector4 AnimationData(const char* renderer) {
        Engine::MaterialPropertyBlock block;
        m_Renderers[renderer]->GetPropertyBlock(block);
        return block.GetVector(Engine::Shader::PropertyToID("_AnimationData"));
    }
    float SampleOffset(const char* renderer) {
        Engine::MaterialPropertyBlock block;
        m_Renderers[renderer]->GetPropertyBlock(block);
        return block.GetFloat(Engine::Shader::PropertyToID("_AnimSampleOffset"));
    }
    static float GameTime() { return static_cast<float>(Engine::Time::ScaledTime()); }

    std::unique_ptr<Engine::Loop> m_Loop;
    std::shared_ptr<Engine::SceneObject> m_Camera;
    std::shared_ptr<const BakedAnimationData> m_Data;
    std::shared_ptr<Engine::SceneObject> m_Hero;
    // Borrowed pointers, filled by Hero; m_Hero is what the fixture owns.
    std::map<std::string, Engine::MeshRenderer*> m_Renderers;
    Engine::SceneObject* m_Bones[3] = {};
};

}  // namespace VertexAnimTest
