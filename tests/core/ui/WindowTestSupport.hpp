/*
 * Serves window prefabs from memory and records what windows do, so tests can compare hook
 * sequences without real bundles. WindowScene installs a TemplateContent as the asset manager's
 * implementation, and Serve fills its map, which must happen before a window asks for that path. A
 * load then becomes a Delayed asset that turns done by frame count, so stepping the scene's loop
 * moves it forward. TestWindow's hooks and the scene's handlers on UIBase's static events write to
 * one shared log, which Hooks filters by window name.
 */
#pragma once
// Windows under test: a content stand-in that serves window templates by path (at once or a
// few frames later), a window class that records its hooks, and a scene with the UI root,
// the routine runner and a fresh window manager.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "core/Runtime/UI/Window/AppShellSeam.hpp"
#include "core/Runtime/UI/Window/UIBase.hpp"
#include "core/Runtime/UI/Window/UIMgr.hpp"
#include "core/Runtime/UI/Window/WndMgr.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/ComponentFields.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Canvas.hpp"
#include "resources/Runtime/Asset/Asset.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Asset/IAssetMgrImpl.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "tests/core/ui/UiTestScene.hpp"

namespace QvnTest {

namespace RM = Qvn::ResourceManagement;

// Templates by path; a load finishes `delayFrames` frames after it starts (0: at once).
class TemplateContent : public RM::IAssetMgrImpl {
public:
    struct Entry {
        Engine::ObjectTemplate root;
        int delayFrames = 0;
    };
    // Keyed by the full asset path, as Serve builds it, not by the window's short path.
    std::map<std::string, Entry> templates;
    // Counts each CreateAsset call, including those for unknown paths and those coming through
    // CreateSceneAsset.
    int loads = 0;

    Engine::Task<void> Initialize() override { return Engine::CompletedTask(); }
    Engine::Task<void> UsePackageManifest() override { return Engine::CompletedTask(); }
    Engine::Task<void> PullManifest(std::vector<RM::UpdateType>) override { return Engine::CompletedTask(); }
    int64_t GetChangedSize() override { return 0; }
    Engine::Task<void> UpdateChanges(RM::DownloadingCallback, RM::FinishedCallback,
                                     RM::RetrieveErrorHandler) override {
        return Engine::CompletedTask();
    }
    bool Exists(const std::string& path, bool) override { return templates.contains(path); }
    // An unknown path still returns an asset: it has no prefab and a ready frame of 0, so it
    // reports done at once with nothing in it.
    std::shared_ptr<RM::Asset> CreateAsset(const std::string& path, const RM::AssetTypeInfo& type,
                                           bool async) override {
        ++loads;
        auto it = templates.find(path);
        auto asset = std::make_shared<Delayed>(path, type);
        if (it != templates.end()) {
            asset->prefab = std::make_shared<Engine::PrefabAsset>(it->second.root.name, it->second.root);
            // An async load started in frame 10 with a delay of 3 is ready from frame 13; a
            // synchronous one ignores the delay and is ready in frame 10.
            asset->readyFrame = Engine::Time::FrameCount() + (async ? it->second.delayFrames : 0);
        }
        return asset;
    }
    std::shared_ptr<RM::Asset> CreateSceneAsset(const std::string& path, Engine::LoadSceneMode) override {
        return CreateAsset(path, {}, false);
    }

private:
    struct Delayed : RM::Asset {
        Delayed(const std::string& path, const RM::AssetTypeInfo& type) : Asset(path, "windows.ab", type) {}
        std::shared_ptr<Engine::PrefabAsset> prefab;
        std::int64_t readyFrame = 0;
        // Polling is what publishes the prefab: the base's asset field stays unset until the first
        // call at or after the ready frame. Later calls leave it as it is.
        bool isDone() override {
            if (Engine::Time::FrameCount() < readyFrame) return false;
            if (!asset && prefab) asset = prefab;
            return true;
        }
        // The result is ignored; the call is there so that a load without delay has its asset set
        // straight away.
        void Initialize() override { isDone(); }
        void WaitForComplete() override {
            // Frame 0 is never in the future, so the remaining delay is dropped and isDone
            // publishes the prefab now.
            readyFrame = 0;
            isDone();
        }
    };
};

// A window template: a root with a rect transform and a canvas (and whatever `extra` adds).
inline Engine::ObjectTemplate WindowTemplate(const std::string& name) {
    auto root = Engine::SceneObject::CreateTemplate(name);
    root->AddComponent<Engine::RectTransform>();
    root->AddComponent<Engine::Canvas>();
    auto child = Engine::SceneObject::CreateTemplate("Body");
    child->SetParent(root.get(), false);
    child->AddComponent<Engine::RectTransform>();
    // The objects built here serve only to be turned into template data; they are released when
    // the function returns.
    return Engine::ComponentFields::ToTemplate(*root);
}

// A static inside an inline function is one object for the whole program, so all windows and
// scenes share this log. It keeps growing until a WindowScene constructor clears it.
inline std::vector<std::string>& HookLog() {
    static std::vector<std::string> log;
    return log;
}

// A window whose settings the test sets and whose hooks are logged as "name:Hook".
class TestWindow : public Qvn::UI::UIBase {
public:
    // The overrides read these fields at each call, so a test can also change them while the
    // window is alive, for example setting animationDone to let a hide animation finish.
    std::string path;
    bool sync = false;
    bool hideAnimation = false;
    bool animationDone = false;
    bool closeByBlur = true;
    Qvn::UI::ESortingOrder order = Qvn::UI::ESortingOrder::Auto;
    int shownCount = 0;

    std::string assetPath() const override { return path; }
    bool SyncLoad() const override { return sync; }
    Qvn::UI::ESortingOrder SortingOrder() const override { return order; }
    bool NeedHideAnimation() const override { return hideAnimation; }
    bool IsHideAnimationDone() override { return animationDone; }
    // Even with closeByBlur set, the answer is no until the window has loaded.
    bool CanCloseByBluredBackground() const override { return closeByBlur && IsLoaded(); }
    // This override and the mask one below log the call and then return the base class's answer,
    // so recording does not change behaviour.
    std::string GetUIPrefabPath(const std::string& name) const override {
        Note("GetUIPrefabPath");
        return UIBase::GetUIPrefabPath(name);
    }
    bool IsNeedAddUIMask(Qvn::UI::EPopPanelType t) const override {
        Note("IsNeedAddUIMask");
        return UIBase::IsNeedAddUIMask(t);
    }
    void OnInit() override { Note("OnInit"); }
    void OnLoad() override { Note("OnLoad"); }
    void OnShown() override {
        ++shownCount;
        Note("OnShown");
    }
    void OnHidden() override { Note("OnHidden"); }
    void OnFocus() override { Note("OnFocus"); }
    void OnLostFocus() override { Note("OnLostFocus"); }
    void ReShow() override { Note("ReShow"); }
    void Refresh() override { Note("Refresh"); }
    void OnHideAnimation() override { Note("OnHideAnimation"); }
    void OnDestroyed() override { Note("OnDestroyed"); }
    // Const because const overrides call it too; the log lives outside the window, so nothing in
    // the object changes.
    void Note(const std::string& what) const { HookLog().push_back(Name() + ":" + what); }
    Engine::SceneObject* GetChildForTest(const std::string& childPath) { return GetChild(childPath); }
    void RemoveListenerForTest(Qvn::EventTriggerType type, const std::string& childPath) {
        RemoveListener(type, childPath);
    }
};

// The base scene is built first and destroyed last, so the loop and canvas exist throughout this
// constructor and destructor.
struct WindowScene : UiTestScene {
    std::shared_ptr<TemplateContent> content = std::make_shared<TemplateContent>();
    std::vector<Engine::EventHandle> staticHandles;

    WindowScene() : UiTestScene(800, 600) {
        Qvn::RoutineMgr::CreateRunner();
        Qvn::UIMgr::Initialize();
        Qvn::UI::WndMgr::ResetForTests();
        Qvn::AppShellSeam::ResetForTests();
        RM::AssetManager::SetImplForTests(content);
        // Cleared after the resets, so anything that tearing down earlier windows logged does not
        // show up in this scene's lines.
        HookLog().clear();
        using Qvn::UI::UIBase;
        // These events are static and fire for windows of any class. The handles are stored in the
        // order loaded, show, hide, and the destructor removes them by that index, so both places
        // must change together.
        staticHandles.push_back(UIBase::OnWindowLoaded().Add(
            [](UIBase* w) { HookLog().push_back(w->Name() + ":OnWindowLoaded"); }));
        staticHandles.push_back(
            UIBase::OnWindowShow().Add([](UIBase* w) { HookLog().push_back(w->Name() + ":OnWindowShow"); }));
        staticHandles.push_back(
            UIBase::OnWindowHide().Add([](UIBase* w) { HookLog().push_back(w->Name() + ":OnWindowHide"); }));
    }
    ~WindowScene() {
        // The handlers would otherwise outlive the scene and log each event twice in the next one.
        // They go before the manager reset, so windows closed by it add no event lines.
        Qvn::UI::UIBase::OnWindowLoaded().Remove(staticHandles[0]);
        Qvn::UI::UIBase::OnWindowShow().Remove(staticHandles[1]);
        Qvn::UI::UIBase::OnWindowHide().Remove(staticHandles[2]);
        Qvn::UI::WndMgr::ResetForTests();
        Qvn::AppShellSeam::ResetForTests();
        RM::AssetManager::UnloadAll();
        Qvn::ResourceMgr::Release();
        RM::AssetManager::SetImplForTests(nullptr);
    }
    // A template served under the first UI root.
    void Serve(const std::string& name, int delayFrames = 0) {
        // Serve("A", 2) stores under Assets/K5/Res/UI/Prefab/A.prefab and names the template's
        // root A. Serving the same name again replaces the entry.
        content->templates["Assets/K5/Res/UI/Prefab/" + name + ".prefab"] = {WindowTemplate(name),
                                                                             delayFrames};
    }
    // Hook lines of one window, without its name.
    static std::vector<std::string> Hooks(const std::string& window) {
        std::vector<std::string> out;
        // The colon is part of the prefix, so asking for A does not pick up lines of a window
        // called AB. "A:OnShown" loses its first two characters and comes out as OnShown, in
        // logged order.
        for (const auto& line : HookLog())
            if (line.starts_with(window + ":")) out.push_back(line.substr(window.size() + 1));
        return out;
    }
};

}  // namespace QvnTest
