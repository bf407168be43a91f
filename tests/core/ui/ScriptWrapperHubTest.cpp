// The script wrapper's hub and audio operations: a drag filter taken from a scroll object,
// and pausing an object's sounds.
#include <gtest/gtest.h>

#include "core/Runtime/Scene/EngineSceneObjectWrap.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "engine/Audio/AudioSource.hpp"
#include "tests/core/ui/UiTestScene.hpp"

namespace {

using namespace Engine;
using Qvn::Utils::EngineSceneObjectWrap;

// The filter sits on the scroll object and the listener on the item, so the call has to look up
// each one on a different argument. Two scroll objects are made, one with a filter and one
// without, to tell "set" apart from "cleared".
TEST(ScriptWrapperHub, FilterFromAScrollObject) {
    QvnTest::UiTestScene scene;
    auto* scroll = scene.Rect(nullptr, "scroll", {0, 0, 100, 100});
    auto* filter = scroll->AddComponent<Qvn::ScrollRectFilter>();
    auto* plainScroll = scene.Rect(nullptr, "plain", {0, 0, 100, 100});
    auto* item = scene.Rect(scroll, "item", {0, 0, 10, 10});
    auto* hub = item->AddComponent<Qvn::EventTriggerListener>();
    auto* noHub = scene.Rect(scroll, "no-hub", {0, 0, 10, 10});

    EngineSceneObjectWrap::SetEventTriggerInScrollViewFilter(item, scroll);
    EXPECT_EQ(hub->SRFilter.Get(), filter);
    // Missing objects change nothing; a scroll object without a filter clears it.
    EngineSceneObjectWrap::SetEventTriggerInScrollViewFilter(item, nullptr);
    EngineSceneObjectWrap::SetEventTriggerInScrollViewFilter(nullptr, scroll);
    // This item has no listener. The call must not add one, which the null check below confirms.
    EngineSceneObjectWrap::SetEventTriggerInScrollViewFilter(noHub, scroll);
    EXPECT_EQ(hub->SRFilter.Get(), filter);
    EXPECT_EQ(noHub->GetComponent<Qvn::EventTriggerListener>(), nullptr);
    // The hub still holds the first filter here, so the null that follows is a real change and not
    // a leftover start value.
    EngineSceneObjectWrap::SetEventTriggerInScrollViewFilter(item, plainScroll);
    EXPECT_EQ(hub->SRFilter.Get(), nullptr);
}

TEST(ScriptWrapperHub, PauseAudioOfActiveDescendants) {
    Loop loop;
    auto root = SceneObject::Create("root");
    auto child = SceneObject::Create("child", root.get());
    auto hidden = SceneObject::Create("hidden", root.get());
    auto* a = root->AddComponent<AudioSource>();
    auto* b = child->AddComponent<AudioSource>();
    auto* c = hidden->AddComponent<AudioSource>();
    for (auto* s : {a, b, c}) s->Play();
    // Hidden only after its sound has started, so the source was playing and its inactive object
    // is the only reason left for it not to be paused.
    hidden->SetActive(false);

    EngineSceneObjectWrap::PauseAudio(root.get(), true);
    EXPECT_TRUE(a->IsPaused());
    EXPECT_TRUE(b->IsPaused());
    EXPECT_FALSE(c->IsPaused()) << "inactive descendants are left alone";
    // The same call with false resumes; the root's own source is covered as well as the child's.
    EngineSceneObjectWrap::PauseAudio(root.get(), false);
    EXPECT_TRUE(a->IsPlaying());
    EXPECT_TRUE(b->IsPlaying());
    EngineSceneObjectWrap::PauseAudio(nullptr, true);  // nothing, no crash
}

}  // namespace
