#pragma once
// The main loop's callback registry for code that is not a scene component: per-frame and
// late per-frame callbacks (given the frame delta), per-second callbacks spread over the
// frames of each second, and label callbacks on a 6-second cycle (given a fade weight and
// the current label). The app shell calls Update after the game state and the network
// pump, and LateUpdate after the game state's late update. Main thread only.

#include "common/Runtime/Timer/LoopActionController.hpp"

namespace Qvn {

using DeltaTimeAction = LoopAction<void(float)>;
using LabelAction = LoopAction<void(float, int)>;

class DeltaTimeUpdateController : public LoopActionController<DeltaTimeAction> {
public:
    float DeltaTime = 0;

    void Perform() override {
        PerformWith([this](LoopNode<DeltaTimeAction>& node, int) { node.Invoke_(node.Target_, DeltaTime); });
    }

protected:
    void InvokeAction(LoopNode<DeltaTimeAction>& node) override { node.Invoke_(node.Target_, DeltaTime); }
};

class LabelUpdateController : public LoopActionController<LabelAction> {
public:
    float DeltaTime = 0;  // the fade weight
    int CurrentLabel = 0;

    void Perform() override {
        PerformWith([this](LoopNode<LabelAction>& node, int) {
            node.Invoke_(node.Target_, DeltaTime, CurrentLabel);
        });
    }

protected:
    void InvokeAction(LoopNode<LabelAction>& node) override {
        node.Invoke_(node.Target_, DeltaTime, CurrentLabel);
    }
};

struct LoopNodeInterval : LoopNode<DeltaTimeAction> {
    // Game (scaled) clock seconds of the node's last call or of its registration.
    float LastUpdateTime = 0;
};

// Runs each callback once per IntervalTime of accumulated frame time, the callbacks spread
// evenly over the frames; each callback gets the game time since its previous call.
class IntervalUpdateController : public LoopActionController<DeltaTimeAction, LoopNodeInterval> {
public:
    explicit IntervalUpdateController(float intervalTime) : IntervalTime(intervalTime) {}

    void Perform() override;

    float IntervalTime;
    float DeltaTime = 0;

    int SplitPerformIndex() const { return m_SplitPerformIndex; }

protected:
    void InvokeAction(LoopNodeInterval& node) override;
    void OnSetValue(LoopNodeInterval& node) override;

private:
    void Invoke(LoopNodeInterval& node, int index, float clock);
    void PerformAt(int index, float clock) {
        DoPerformWith(index, [this, clock](LoopNodeInterval& node, int at) { Invoke(node, at, clock); });
    }

    float m_PerformDeltaTime = 0;
    float m_PassClock = 0;  // the game clock when the pass began
    int m_SplitPerformIndex = 0;
};

class FrameUpdateRegistry {
public:
    static constexpr float IntervalLabelUpdate = 6.0f;
    static constexpr int NumLabel = 2;

    static void RegisterUpdate(const LoopListener& listener, DeltaTimeAction callback);
    static void UnregisterUpdate(const LoopListener& listener);
    static void RegisterLateUpdate(const LoopListener& listener, DeltaTimeAction callback);
    static void UnregisterLateUpdate(const LoopListener& listener);
    static void RegisterPerSecondUpdate(const LoopListener& listener, DeltaTimeAction callback);
    static void UnregisterPerSecondUpdate(const LoopListener& listener);
    static void RegisterLabelUpdate(const LoopListener& listener, LabelAction callback);
    static void UnregisterLabelUpdate(const LoopListener& listener);

    // Per-frame list, then the per-second list, then the label cycle.
    static void Update(float deltaTime);
    static void LateUpdate(float deltaTime);

    // The lists themselves, for inspection.
    static DeltaTimeUpdateController& UpdateController();
    static DeltaTimeUpdateController& LateUpdateController();
    static IntervalUpdateController& PerSecondUpdateController();
    static LabelUpdateController& LabelController();
    static int CurrentLabel();
    // The label weight for t seconds into a label period.
    static float LabelWeight(float t);

private:
    static void UpdateLabel(float deltaTime);
};

}  // namespace Qvn
