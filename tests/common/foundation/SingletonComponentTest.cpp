#include <gtest/gtest.h>

#include "common/Runtime/Collection/SingletonComponent.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"

namespace SingletonComponentTestTypes {
struct AudioHub : Qvn::SingletonComponent<AudioHub> {};
}  // namespace SingletonComponentTestTypes

namespace {

using SingletonComponentTestTypes::AudioHub;

TEST(SingletonComponent, RegisteredWhenWokenReplacedAndCleaned) {
    Engine::Loop loop;
    {
        Engine::LogCapture capture;
        EXPECT_EQ(AudioHub::Instance(), nullptr);
        EXPECT_EQ(AudioHub::Instance(), nullptr);
        EXPECT_EQ(capture.Count(Engine::LogType::Error), 2u);
        EXPECT_TRUE(capture.Contains(
            "SingletonMonoBehaviour Object have no be init. type = SingletonComponentTestTypes::AudioHub"));
    }
    auto first = Engine::SceneObject::Create("first");
    auto* a = first->AddComponent<AudioHub>();
    EXPECT_EQ(AudioHub::Instance(), a);
    auto second = Engine::SceneObject::Create("second");
    auto* b = second->AddComponent<AudioHub>();
    EXPECT_EQ(AudioHub::Instance(), b);

    Engine::DestroyImmediate(second.get());
    Engine::LogCapture capture;
    EXPECT_EQ(AudioHub::Instance(), nullptr);  // destroyed reads as none
    EXPECT_EQ(capture.Count(Engine::LogType::Error), 1u);
    a->CleanInstance();
    EXPECT_EQ(AudioHub::Instance(), nullptr);
}

}  // namespace
