#pragma once
// Keeps a panel inside the part of the screen that no notch, cut-out or status bar covers:
// the engine's safe area, corrected for Android devices, applied as the panel's anchors and
// announced to listeners before and after. Re-evaluated every frame, applied on a change.
// A zero screen (or raw width) applies nothing. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Runtime/UI/Component/TextEffect/UISafeAreaEventHandler.hpp"
#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Object.hpp"

namespace Engine {
class RectTransform;
}

namespace Qvn {

enum class SimDevice : int32_t {
    None = 0,
    iPhoneX = 1,
    iPhoneXsMax = 2,
    Pixel3XL_LSL = 3,
    Pixel3XL_LSR = 4,
    CurrentScreen_NotchSize = 5,
};

// Safe areas of simulated devices as fractions of the screen: portrait, then landscape.
struct SimDeviceInfo {
    static const Engine::Rect NSA_iPhoneX[2];
    static const Engine::Rect NSA_iPhoneXsMax[2];
    static const Engine::Rect NSA_Pixel3XL_LSL[2];
    static const Engine::Rect NSA_Pixel3XL_LSR[2];
};

class UISafeArea : public Engine::Component {
public:
    // Development data; the computation does not read them.
    static int32_t SimNotchSize;
    static SimDevice Sim;
    static int32_t StatusBarHeight;

    Engine::RectTransform* Panel = nullptr;
    Engine::Rect LastSafeArea{0, 0, 0, 0};
    bool ConformX = true, ConformY = true;
    bool MirrorX = true, MirrorY = true;
    std::vector<Engine::Ref<UI::UISafeAreaEventHandler>> m_SafeAreaEventHandlers;

    // The corrected safe area in screen pixels.
    static Engine::Rect GetSafeArea();
    static const std::string& DeviceModel();
    static bool IsAndroid8();
    static void ResetForTests();

protected:
    void Awake() override;
    void Update() override;
    virtual Engine::Rect ApplySafeArea(Engine::Rect r);
    std::shared_ptr<Engine::Component> Clone() const override;

private:
    void Refresh();
};

// A safe area for one screen that also moves a marker by the right-hand inset.
class UISafeAreaChooseHorde : public UISafeArea {
public:
    Engine::Ref<Engine::RectTransform> rectTest;

protected:
    Engine::Rect ApplySafeArea(Engine::Rect r) override;
    std::shared_ptr<Engine::Component> Clone() const override;
};

}  // namespace Qvn
