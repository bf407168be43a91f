#pragma once
// A round selector: a plate of equal slices, one button per slice and one view per button.
// Dragging turns the plate about its centre; the release snaps to the nearest slice (half
// steps to the even neighbour) and shows its view. A template outside the limits (fewer
// than one slice, fewer than two buttons or views, fewer buttons than views, a first view
// without a rect) leaves the plate doing nothing, with one error line.

#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Selectable.hpp"

namespace Qvn {

class RollPlate : public Engine::Component,
                  public Engine::IBeginDragHandler,
                  public Engine::IDragHandler,
                  public Engine::IEndDragHandler {
public:
    RollPlate() = default;
    RollPlate(const RollPlate& other);

    std::vector<Engine::Ref<Engine::SceneObject>> Buttons;
    std::vector<Engine::Ref<Engine::SceneObject>> views;
    Engine::Ref<Engine::SceneObject> rollPlate;
    Engine::Vector2 sizeScale{1, 1};
    Engine::Ref<Engine::Button> BtnHide;
    int slices = 1;

    Engine::Vector2 mRollPlateScreenPos{};
    int mCurrentRollIndex = 1;
    int lastIndex = 1;
    int mViewCount = 0;
    Engine::Vector2 mBigViewSize{}, mSmallViewSize{};
    float mBeginDegree = 0, mLastDegree = 0;
    float slicesReverse = 1;
    float PI = 3.1415927f;
    std::string mButtonName = "Text";
    std::string mButtonIcon = "Icon";

    void OnBeginDrag(Engine::PointerEventData& e) override;
    void OnDrag(Engine::PointerEventData& e) override;
    void OnEndDrag(Engine::PointerEventData& e) override;
    void ShowSlice(int index);
    void HidePlate();
    bool Valid() const { return m_valid; }

protected:
    void Start() override;
    void OnEnable() override;

private:
    float Angle(Engine::Vector2 p) const;
    void SetViewSize(int index, Engine::Vector2 size);
    Engine::SceneObject* ButtonAt(int index) const;
    Engine::SceneObject* ViewAt(int index) const;

    bool m_valid = false;
};

}  // namespace Qvn
