#pragma once
// Lowers the rendering rate while nobody touches the screen and restores it at once on a
// touch, through the engine's render-frame interval or its target frame rate. The app shell
// calls Init, then Update once a frame, and DeInit. Main thread only; Update allocates
// nothing. Before Init there is no implementation: Execute only records the style, and
// Update (whatever the style) and SetRenderInterval do nothing.

#include <cstdint>
#include <memory>
#include <string>

#include "core/Runtime/Device/GameQuality.hpp"

namespace Qvn {

enum class EDemandRendingStyle : uint8_t { None = 0, Always = 1, TimeLeft = 2, CheckInput = 3 };

enum class Mode : int32_t { TargetFrameRate = 0, OnDemandRending = 1 };

class IOnDemandRending {
public:
    virtual ~IOnDemandRending() = default;
    virtual void Execute(EDemandRendingStyle eStyle, float fDurationTime) = 0;
    virtual void SetRenderInterval() = 0;
    virtual int NowFrameParam() = 0;
    virtual void SetFrameParam(int param) = 0;
    virtual int CalculateOptimizedFrame() = 0;
};

// Through the render-frame interval: the loop keeps its rate, every n-th frame is drawn.
class OnDemandRending : public IOnDemandRending {
public:
    void Execute(EDemandRendingStyle eStyle, float fDurationTime) override;
    void SetRenderInterval() override;
    int NowFrameParam() override;
    void SetFrameParam(int param) override;
    // The target rate over 30, halves to even, at least 1.
    int CalculateOptimizedFrame() override;
};

// Through the target frame rate: 30 when idle.
class OnDemandRendingTargetFrameRate : public IOnDemandRending {
public:
    void Execute(EDemandRendingStyle eStyle, float fDurationTime) override;
    void SetRenderInterval() override;
    int NowFrameParam() override;
    void SetFrameParam(int param) override;
    int CalculateOptimizedFrame() override { return 30; }
};

class OnDemandRendingMgr {
public:
    static constexpr int32_t DEFAULT_RENDER_FRAME_INTERVAL = 2;
    static constexpr float DEFAULT_ON_DEMAND_RENDING_TIME = 2.0f;

    static void Init();
    static void DeInit();
    static void Execute(EDemandRendingStyle eStyle, float fDurationTime);
    static void DefaultStyle();
    static void Close();
    static void SetRenderInterval();
    static void EnableExclusive(const std::string& strExclusiveName);
    static void DisableExclusive();
    static void OnQualityChanged(RenderQuality from, RenderQuality to);
    static void OnQualityChanged();
    static void Update();

    static Mode g_mode;
    static EDemandRendingStyle RenderStyle();
    static float TimeLeft();
    static bool Exclusive();
    static const std::string& ExclusiveName();
    static void ResetForTests();
};

}  // namespace Qvn
