/*
 * Turns a round plate under the pointer and shows the view of the slice it stops on. Start checks
 * the template, derives the slice step and the view sizes, hooks up the buttons and opens slice 1
 * through its click event. A drag compares pointer angles around the plate's screen centre, and
 * the release turns the total swing into a slice index. Clicks and releases both end in ShowSlice,
 * which swaps the visible view and keeps its index in lastIndex for the next swap.
 */
#include "core/Runtime/UI/Component/RollPlate/RollPlate.hpp"

#include <cmath>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/UI/Window/UIMgr.hpp"
#include "core/Runtime/UI/Window/WndMgr.hpp"
#include "engine/Log.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/RectTransform.hpp"

namespace Qvn {

// Only the template settings are copied. Runtime state such as m_valid and mViewCount keeps its
// defaults, so a copy does nothing until its own Start has run.
RollPlate::RollPlate(const RollPlate& other)
    : Component(other),
      IBeginDragHandler(),
      IDragHandler(),
      IEndDragHandler(),
      Buttons(other.Buttons),
      views(other.views),
      rollPlate(other.rollPlate),
      sizeScale(other.sizeScale),
      BtnHide(other.BtnHide),
      slices(other.slices) {}

Engine::SceneObject* RollPlate::ButtonAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= Buttons.size()) return nullptr;
    return Buttons[static_cast<std::size_t>(index)].Get();
}

Engine::SceneObject* RollPlate::ViewAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= views.size()) return nullptr;
    return views[static_cast<std::size_t>(index)].Get();
}

void RollPlate::SetViewSize(int index, Engine::Vector2 size) {
    if (Engine::SceneObject* v = ViewAt(index))
        if (Engine::RectTransform* rt = v->GetRectTransform()) rt->SetSizeDelta(size);
}

void RollPlate::Start() {
    Engine::SceneObject* firstView = ViewAt(0);
    // Index 1 is opened below, hence at least two of each; slices is a divisor here and a modulus
    // in OnEndDrag, so it must not be 0.
    m_valid = slices >= 1 && Buttons.size() >= 2 && views.size() >= 2 && Buttons.size() >= views.size() &&
              firstView && firstView->GetRectTransform();
    if (!m_valid) {
        Engine::Log::Error(
            "[RollPlate] " + Name() +
            ": the template needs at least one slice, two buttons and two views, as many buttons as "
            "views and a rect on the first view");
        return;
    }
    slicesReverse = 1.0f / static_cast<float>(slices);
    PI = 3.1415927f;
    QVN_D_LOG(std::to_string(slicesReverse));
    mRollPlateScreenPos = Engine::RectTransformUtility::WorldToScreenPoint(UI::WndMgr::UICamera(),
                                                                           GetSceneObject()->Position());
    mCurrentRollIndex = 1;
    mViewCount = static_cast<int>(views.size());
    const Engine::Rect big = firstView->GetRectTransform()->GetRect();
    mBigViewSize = {big.width, big.height};
    mSmallViewSize = {mBigViewSize.x * sizeScale.x, mBigViewSize.y * sizeScale.y};
    for (int i = 0; i < mViewCount; ++i) {
        if (Engine::SceneObject* b = ButtonAt(i))
            if (auto* button = b->GetComponent<Engine::Button>())
                button->OnClick().AddListener([this, i] { ShowSlice(i); });
        SetViewSize(i, mSmallViewSize);
    }
    // Must follow the loop: the click reaches ShowSlice only through the listener added there.
    if (Engine::SceneObject* b = ButtonAt(mCurrentRollIndex))
        if (auto* button = b->GetComponent<Engine::Button>()) button->OnClick().Invoke();
    if (Engine::Button* hide = BtnHide.Get()) hide->OnClick().AddListener([this] { HidePlate(); });
}

void RollPlate::OnEnable() {
    // Before Start mViewCount is 0 and nothing happens; later this undoes the full size that
    // HidePlate gave the views.
    for (int i = 0; i < mViewCount; ++i) SetViewSize(i, mSmallViewSize);
}

float RollPlate::Angle(Engine::Vector2 p) const {
    // With x as the first argument the angle starts at straight up and grows clockwise: a point
    // right of the centre gives pi/2.
    return std::atan2(p.x - mRollPlateScreenPos.x, p.y - mRollPlateScreenPos.y);
}

void RollPlate::OnBeginDrag(Engine::PointerEventData& e) {
    if (!m_valid) return;
    mBeginDegree = mLastDegree = Angle(e.position);
}

void RollPlate::OnDrag(Engine::PointerEventData& e) {
    if (!m_valid) return;
    const float a = Angle(e.position);
    if (Engine::SceneObject* plate = rollPlate.Get()) {
        Engine::Vector3 euler = plate->LocalEulerAngles();
        // A clockwise move raises the angle and so lowers z. Where atan2 wraps, the jump is a full
        // turn, which leaves the plate's orientation as it was.
        euler.z += (mLastDegree - a) * 57.29578f;
        plate->SetLocalEulerAngles(euler);
    }
    mLastDegree = a;
}

void RollPlate::OnEndDrag(Engine::PointerEventData& e) {
    if (!m_valid) return;
    const float a = Angle(e.position);
    // The added full turn keeps the count from going negative, and the modulo drops it again. With
    // 6 slices, a clockwise swing of pi/3 gives 5 steps, so index 1 becomes (1 + 5) % 6 = 0.
    const float steps = (mBeginDegree - a + 2 * PI) / (2 * PI * slicesReverse);
    const int r = static_cast<int>(std::nearbyint(steps));
    mCurrentRollIndex = (mCurrentRollIndex + r) % slices;
    if (mCurrentRollIndex < mViewCount) ShowSlice(mCurrentRollIndex);
}

void RollPlate::ShowSlice(int index) {
    // No index leaves its array: a slice without a button or view shows nothing.
    Engine::SceneObject* button = ButtonAt(index);
    Engine::SceneObject* view = ViewAt(index);
    if (!m_valid || !button || !view) return;
    // Slice 1 is the unturned pose: with 6 slices, index 3 gives 120 degrees and index 0 gives
    // -60.
    if (Engine::SceneObject* plate = rollPlate.Get())
        plate->SetRotation(
            Engine::Quaternion::Euler({0, 0, slicesReverse * 360 * static_cast<float>(index - 1)}));
    // The old slice is hidden before the new one is shown, so choosing the same index again leaves
    // it visible.
    if (Engine::SceneObject* last = ButtonAt(lastIndex))
        if (Engine::SceneObject* name = UIMgr::GetChildByPath(last, mButtonName, false))
            name->SetActive(false);
    if (Engine::SceneObject* lastView = ViewAt(lastIndex)) lastView->SetActive(false);
    if (auto* selectable = button->GetComponent<Engine::Selectable>()) selectable->Select();
    if (Engine::SceneObject* name = UIMgr::GetChildByPath(button, mButtonName, false)) name->SetActive(true);
    if (Engine::SceneObject* icon = UIMgr::GetChildByPath(button, mButtonIcon, false))
        icon->SetRotation(Engine::Quaternion::Identity());
    view->SetActive(true);
    lastIndex = index;
}

void RollPlate::HidePlate() {
    for (int i = 0; i < mViewCount; ++i) SetViewSize(i, mBigViewSize);
    GetSceneObject()->SetActive(false);
}

}  // namespace Qvn
