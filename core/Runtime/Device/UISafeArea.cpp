/*
 * Computes the usable screen area and fits a panel's anchors to it. Awake finds the panel and
 * reads the status-bar height into a static that GetSafeArea uses; after that, Update asks for the
 * area every frame. Refresh compares it with the last one applied and, on a difference, calls the
 * listeners, ApplySafeArea, and the listeners again. ApplySafeArea is virtual, so a subclass can
 * build on the final rectangle. The device model and its offset are cached for all panels.
 */
#include "core/Runtime/Device/UISafeArea.hpp"

#include <cmath>
#include <optional>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Device/AndroidDeviceInfo.hpp"
#include "core/Runtime/Device/AndroidDeviceStorage.hpp"
#include "core/Runtime/Device/GameQuality.hpp"
#include "core/Runtime/Device/PlatformUtil.hpp"
#include "engine/Log.hpp"
#include "engine/SceneObject.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"

namespace Qvn {

// Pixel counts over the screen size, as x, y, width, height. In portrait 102 + 2202 leaves 132 of
// 2436 at the far end; in landscape 132 + 2172 leaves 132 there as well.
const Engine::Rect SimDeviceInfo::NSA_iPhoneX[2] = {
    {0, 102.0f / 2436, 1, 2202.0f / 2436}, {132.0f / 2436, 63.0f / 1125, 2172.0f / 2436, 1062.0f / 1125}};
const Engine::Rect SimDeviceInfo::NSA_iPhoneXsMax[2] = {
    {0, 102.0f / 2688, 1, 2454.0f / 2688}, {132.0f / 2688, 63.0f / 1242, 2424.0f / 2688, 1179.0f / 1242}};
const Engine::Rect SimDeviceInfo::NSA_Pixel3XL_LSL[2] = {{0, 0, 1, 2789.0f / 2960},
                                                         {0, 0, 2789.0f / 2960, 1}};
// Here the 171 pixels lie at the x origin (171 + 2789 = 2960); in the LSL landscape entry they lie
// at the far end.
const Engine::Rect SimDeviceInfo::NSA_Pixel3XL_LSR[2] = {{0, 0, 1, 2789.0f / 2960},
                                                         {171.0f / 2960, 0, 2789.0f / 2960, 1}};

int32_t UISafeArea::SimNotchSize = 0;
SimDevice UISafeArea::Sim = SimDevice::None;
int32_t UISafeArea::StatusBarHeight = 0;

namespace {

constexpr int kLandscapeRight = 4;

// The model and its manual offset, looked up once with it (every panel asks every frame).
struct ModelFacts {
    std::string model;
    bool hasOffset = false;
    Engine::Vector2 offset;
};

std::optional<ModelFacts>& ModelCache() {
    static std::optional<ModelFacts> facts;
    return facts;
}

const ModelFacts& Model() {
    auto& cache = ModelCache();
    // An empty model is not accepted as final: the lookup repeats until the system reports a name.
    if (!cache || cache->model.empty()) {
        ModelFacts facts;
        facts.model = Engine::SystemInfo::Get().deviceModel;
        facts.hasOffset = AndroidDeviceStorage::IsInMannualAdjustAndroidDeviceList(facts.model, facts.offset);
        cache = std::move(facts);
    }
    return *cache;
}

bool LandscapeRight() { return Engine::SystemInfo::Get().orientation == kLandscapeRight; }

}  // namespace

const std::string& UISafeArea::DeviceModel() { return Model().model; }

// API levels 26 and 27 are Android 8.0 and 8.1, which predate the platform's display cut-out API
// of level 28. GetSafeArea therefore works from model lists and the aspect ratio.
bool UISafeArea::IsAndroid8() {
    const int32_t sdk = AndroidDeviceInfo::SDK_INT();
    return sdk == 26 || sdk == 27;
}

Engine::Rect UISafeArea::GetSafeArea() {
    Engine::Rect s = Engine::Screen::SafeArea();
    const float W = static_cast<float>(Engine::Screen::Width());
    const float H = static_cast<float>(Engine::Screen::Height());
    const int32_t raw = GameQuality::RawScreenWidth();
    // Nothing to scale against: the engine's area as it is.
    if (W <= 0 || H <= 0 || raw <= 0) return s;
    const float rawWidth = static_cast<float>(raw);
    // The engine already reports an inset of more than a pixel.
    if (s.width < W - 1 || s.height < H - 1) {
        if (s.x <= 0) return s;
        // Equal insets on both sides pass this test: with W 2400, x 100 and width 2200 the
        // difference is 0, and the width becomes 2300, giving back the side without the notch.
        // Otherwise x has to exceed the status-bar height less 2, and is then converted from raw
        // to current pixels: x 100 at W 1600 and raw width 3200 becomes 50.
        if (std::fabs((W - s.width) - 2 * s.x) >= 2) {
            if (StatusBarHeight < 1 || s.x <= static_cast<float>(StatusBarHeight - 2)) return s;
            s.x = s.x * W / rawWidth;
        }
        s.width = W - s.x;
        if (LandscapeRight()) s.x = 0;
        return s;
    }
    if (IsAndroid8()) {
        if (AndroidDeviceInfo::RealScreenX() > raw) return {0, 0, W, H};
        int32_t inset = 0;
        int32_t notch = 0;
        // The black list is asked first and wins over the white list. Its own notch size is used
        // if positive, else the status-bar height; a model in neither list gets an inset only on a
        // long screen.
        if (AndroidDeviceStorage::IsInBlackList(DeviceModel(), notch)) {
            inset = notch > 0 ? notch : StatusBarHeight;
        } else if (AndroidDeviceStorage::IsInWhiteList(DeviceModel())) {
            return s;
        } else if (W / H > AndroidDeviceStorage::GuessNotchScreenAspectRatio) {
            inset = StatusBarHeight;
        } else {
            return s;
        }
        // Multiplied in 64 bits before the division, which rounds down: inset 80 at width 1600 and
        // raw width 3200 gives 40.
        const int64_t scaled = static_cast<int64_t>(inset) * Engine::Screen::Width() / raw;
        const float f = static_cast<float>(scaled);
        return {LandscapeRight() ? 0 : f, 0, W - f, H};
    }
    const auto& model = Model();
    // Reached only if the engine reports a full screen outside Android 8. The offset changes the
    // size, not the origin, so a negative one pulls in the far edges.
    if (model.hasOffset) {
        s.width += model.offset.x;
        s.height += model.offset.y;
    }
    return s;
}

void UISafeArea::Awake() {
    Panel = GetRectTransform();
    if (!Panel) {
        auto* obj = GetSceneObject();
        Engine::Log::Error("Cannot apply safe area - no RectTransform found on " +
                           (obj ? obj->Name() : std::string()));
        if (obj) Engine::Destroy(obj);
        return;
    }
    // Must precede Refresh, whose area computation uses the height.
    StatusBarHeight = PlatformUtil::GetAndroidStatusBarHeight();
    Refresh();
}

void UISafeArea::Update() { Refresh(); }

// Listeners get the area before mirroring and conforming, in both rounds. References are resolved
// again in the second round, since a listener may have gone by then.
void UISafeArea::Refresh() {
    if (!Panel) return;
    const Engine::Rect r = GetSafeArea();
    if (r == LastSafeArea) return;
    // Copies: a listener may change the list.
    const auto handlers = m_SafeAreaEventHandlers;
    for (const auto& h : handlers)
        if (auto* handler = h.Get()) handler->BeforeApplySafeArea(r);
    ApplySafeArea(r);
    for (const auto& h : handlers)
        if (auto* handler = h.Get()) handler->AfterApplySafeArea(r);
}

Engine::Rect UISafeArea::ApplySafeArea(Engine::Rect r) {
    // Kept as received, because Refresh compares it with the next unmirrored area. An override has
    // to call this base method, or the area would count as new every frame.
    LastSafeArea = r;
    const float W = static_cast<float>(Engine::Screen::Width());
    const float H = static_cast<float>(Engine::Screen::Height());
    // A zero screen has no fractions to give.
    if (W <= 0 || H <= 0) return r;
    // Repeats a one-sided inset on the other side: W 1600, x 0 and width 1550 give d 50, so x 50
    // and width 1500.
    if (MirrorX) {
        const float d = W - r.width;
        r.width -= d;
        if (r.x == 0) r.x = d;
    }
    if (MirrorY) {
        const float d = H - r.height;
        r.height -= d;
        if (r.y == 0) r.y = d;
    }
    // Comes after mirroring, so an axis that does not conform takes the full screen whatever was
    // mirrored.
    if (!ConformX) {
        r.x = 0;
        r.width = W;
    }
    if (!ConformY) {
        r.y = 0;
        r.height = H;
    }
    // Anchors are fractions of the screen: x 50 and width 1500 of 1600 become 0.03125 and 0.96875.
    Panel->SetAnchorMin({r.x / W, r.y / H});
    Panel->SetAnchorMax({(r.x + r.width) / W, (r.y + r.height) / H});
    if (auto* d = D::I()) {
        auto* obj = GetSceneObject();
        d->Log(Engine::Format("New safe area applied to {0}: x={1}, y={2}, w={3}, h={4} ",
                              obj ? obj->Name() : std::string(), r.x, r.y, r.width, r.height) +
                   Engine::Format("on full extents w={0}, h={1}", Engine::Screen::Width(),
                                  Engine::Screen::Height()),
               "ApplySafeArea");
    }
    return r;
}

// Panel and LastSafeArea stay at their defaults: the copy finds its own panel in Awake, and the
// zero area makes its first real one count as a change.
std::shared_ptr<Engine::Component> UISafeArea::Clone() const {
    auto copy = std::make_shared<UISafeArea>();
    copy->ConformX = ConformX;
    copy->ConformY = ConformY;
    copy->MirrorX = MirrorX;
    copy->MirrorY = MirrorY;
    copy->m_SafeAreaEventHandlers = m_SafeAreaEventHandlers;
    return copy;
}

void UISafeArea::ResetForTests() {
    ModelCache().reset();
    StatusBarHeight = 0;
}

Engine::Rect UISafeAreaChooseHorde::ApplySafeArea(Engine::Rect r) {
    const Engine::Rect result = UISafeArea::ApplySafeArea(r);
    if (auto* marker = rectTest.Get()) {
        // Uses the rectangle after mirroring: 1600 - 50 - 1500 moves the marker to 50.
        marker->SetAnchoredPosition(
            {static_cast<float>(Engine::Screen::Width()) - result.x - result.width, 0});
    }
    return result;
}

// Builds the derived type itself, so a field added to the base Clone has to be added here too.
std::shared_ptr<Engine::Component> UISafeAreaChooseHorde::Clone() const {
    auto copy = std::make_shared<UISafeAreaChooseHorde>();
    copy->ConformX = ConformX;
    copy->ConformY = ConformY;
    copy->MirrorX = MirrorX;
    copy->MirrorY = MirrorY;
    copy->m_SafeAreaEventHandlers = m_SafeAreaEventHandlers;
    copy->rectTest = rectTest;
    return copy;
}

}  // namespace Qvn
