/*
 * Declares the carousel component together with its per-object helper, a small component that
 * refers back to a carousel, and the easing functions. set_angle turns an angle into a layout, and
 * updateAngle feeds the stored angle back into it, so a layout can be repeated without moving.
 * Tween and drag state sit in fields of the carousel, so a motion can carry on from one call to
 * the next. Limits and sizes are cached in fields too, and the inline helpers that compare them
 * mean something only once those values have been worked out.
 */
#pragma once
// The carousel: a fixed pool of item objects placed from one scroll angle (degrees), around a
// circle (Cycle), along a line shrinking and fading toward the ends (List) or along a plain
// line of equal items (NormalList). Each pool object carries a data index 1..maxNum that
// changes as the angle moves; onInitializeItem fills an object whenever its index changes.
// Drags turn into angle changes through one small tween engine with a table of easings;
// releases settle on a slot, and lists dragged past an end brake and are pulled back.
//
// Degenerate set-ups (showNum or maxNum below 1; a NormalList whose slot angle or radius comes
// out degenerate) lay out nothing and refuse drags and tweens, with one error line each time
// they are found. Main thread only.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/Runtime/UI/Component/EventTrigger/ScrollRectFilter.hpp"
#include "engine/Event.hpp"
#include "engine/Math.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Text.hpp"

namespace Qvn::UI {

// Declared ahead because ScrollViewProItem and ScrollViewProDragItem hold references to these
// types before a full definition has been seen.
class UISkewImage;
class ScrollViewPro;

enum class DragCycleGroupType { List = 0, NormalList = 1, Cycle = 2 };
// The numeric order matters: IsHorizontalList tests for a value below 2, so both horizontal
// directions must keep the two lowest numbers and a new direction must not be put among them.
enum class Direction { horizontalRight = 0, horizontalLeft = 1, verticallyTop = 2, verticallyDown = 3 };
enum class Align { Top = 0, Center = 1, Bottom = 2, TopBottom = 3, BottomTop = 4 };
// Values count up from LINEAR = 0, so EASE_IN_BACK is 5 and EASE_IN_TO_OUT_ELASTIC is 16.
// Inserting an entry in the middle renumbers those after it and changes the meaning of any number
// already stored; add new ones at the end.
enum class Method {
    LINEAR = 0,
    EASE_IN,
    EASE_OUT,
    EASE_IN_OUT,
    EASE_OUT_IN,
    EASE_IN_BACK,
    EASE_OUT_BACK,
    EASE_IN_OUT_BACK,
    EASE_OUT_IN_BACK,
    EASE_IN_ELASTIC,
    EASE_OUT_ELASTIC,
    EASE_IN_OUT_ELASTIC,
    EASE_IN_BOUNCE,
    EASE_OUT_BOUNCE,
    EASE_IN_OUT_BOUNCE,
    EASE_OUT_IN_BOUNCE,
    EASE_IN_TO_OUT_ELASTIC,
};
enum class TweenValueType { Angle = 0, AngleSpeed = 1 };
using UserCall = std::function<void()>;
using UserCallBack = std::function<float(float)>;

// The easing functions, single precision.
struct CarouselEasing {
    static float Apply(Method m, float r);
    // Called by its own name, since Method has no out-in entry for the elastic family.
    static float OutInElastic(float r);
};

class ScrollViewProItem : public Engine::Component {
public:
    // Declaring the copy constructor below suppresses the implicit default one, so it has to be
    // asked for explicitly.
    ScrollViewProItem() = default;
    // Copies just the two public settings. The graphic maps start empty and _depth starts at -1,
    // so a copy never works on graphics its source had collected; a new public setting must be
    // added to this list or copies will lose it.
    ScrollViewProItem(const ScrollViewProItem& other)
        : Component(other),
          colorControlList(other.colorControlList),
          autoFindEnchanceScollView(other.autoFindEnchanceScollView) {}

    std::vector<Engine::Ref<Engine::SceneObject>> colorControlList;
    bool autoFindEnchanceScollView = false;

    void init();
    void set_color(Engine::Color color);
    void set_depth(int depth);
    int Depth() const { return _depth; }

protected:
    void Start() override;

private:
    // A separate map for each graphic type keeps the concrete type without casts. Reading with
    // operator[] would insert a default entry for a missing key, so use find for a plain lookup.
    std::map<int, Engine::Ref<Engine::Image>> m_images;
    std::map<int, Engine::Ref<Engine::RawImage>> m_rawImages;
    std::map<int, Engine::Ref<UISkewImage>> m_skewImages;
    std::map<int, Engine::Ref<Engine::Text>> m_texts;
    std::map<int, int> m_skewDepths;
    std::map<int, Engine::Color> m_textColors;
    // Depth() returns -1 until a depth is stored, which also holds for a fresh copy.
    int _depth = -1;
};

class ScrollViewProDragItem : public Engine::Component {
public:
    ScrollViewProDragItem() = default;
    // The copy starts out with the same carousel reference as its source.
    ScrollViewProDragItem(const ScrollViewProDragItem& other) : Component(other), esv(other.esv) {}
    Engine::Ref<ScrollViewPro> esv;

protected:
    void Start() override;
};

// Implements the drag filter's interface through the one-argument drag methods; the overloads
// taking PointerEventData belong to this class alone.
class ScrollViewPro : public Engine::Component, public IScrollViewProDrag {
public:
    ScrollViewPro() = default;
    ScrollViewPro(const ScrollViewPro& other);

    // Settings.
    Direction listDirection = Direction::horizontalRight;
    DragCycleGroupType type = DragCycleGroupType::NormalList;
    Align alignType = Align::Center;
    int itemHeight = 100;
    Engine::Ref<Engine::SceneObject> parent;
    Engine::Ref<Engine::SceneObject> baseItem;
    Engine::Ref<Engine::SceneObject> dragItem;
    bool connectBeginEnd = false;
    bool handledDrag = true;
    float tweenToIndexTime = 0.5f;
    Engine::Color fadeColor{0, 0, 0, 1};
    bool useShowNum = false;
    bool ForceCanMove = false;
    bool enableDrag = true;
    float brakeTime = 0.15f;
    float dragBackTime = 0.8f;
    float minScaleLimit = 0;
    float dragStopValue = 0.5f;
    float nearStopProgress = 0.8f;
    bool isDynamicList = false;

    // Events.
    Engine::Event<Engine::SceneObject*, int> onInitializeItem;
    Engine::Event<Engine::SceneObject*, int> onCenterItemChange;
    Engine::Event<int> onStopMove;
    Engine::Event<> onStartMove;
    Engine::Event<bool> onOutStart;
    Engine::Event<bool> onOutEnd;

    // Properties.
    float radius() const { return m_radius; }
    void set_radius(float v);
    float farScale() const { return m_farScale; }
    void set_farScale(float v);
    float nearScale() const { return m_nearScale; }
    void set_nearScale(float v);
    bool distanceFollowScale() const { return m_distanceFollowScale; }
    void set_distanceFollowScale(bool v);
    float offsetAngle() const { return m_offsetAngle; }
    void set_offsetAngle(float v);
    int showNum() const { return m_showNum; }
    void set_showNum(int v);
    float dragMult() const { return m_dragMult; }
    void set_dragMult(float v);
    float slideMult() const { return m_slideMult; }
    void set_slideMult(float v);
    int maxNum() const { return m_maxNum; }
    void set_maxNum(int v);

    void set_index(int index);
    void set_showIndex(int index);
    void refresh_list();
    Engine::SceneObject* GetSVItemObject(int index) const;
    void SetDynamic(bool isDynamic);
    // Data indices start at 1, not 0. With maxNum 1 and curIndex 1 both this and IsAtEnd are true;
    // on a new carousel, with maxNum 0 and curIndex 1, only this one is.
    bool IsAtFisrt() const { return curIndex == 1; }
    bool IsAtEnd() const { return curIndex == m_maxNum; }
    int CurrIndex() const { return curIndex; }
    // Repeated calls on one object return the component already there instead of stacking another.
    // obj is dereferenced at once, so it must not be null.
    template <class T>
    static T* AddComponentIfNotPresented(Engine::SceneObject* obj) {
        T* c = obj->GetComponent<T>();
        return c ? c : obj->AddComponent<T>();
    }

    // Motion.
    void onDragStart(Engine::SceneObject* go, Engine::PointerEventData& ped);
    void onDrag(Engine::SceneObject* go, Engine::PointerEventData& ped);
    void onDragEnd(Engine::SceneObject* go, Engine::PointerEventData& ped);
    // The drag filter's forms: the event system's current pointer stands for the event.
    void onDragStart(Engine::SceneObject* go) override;
    void onDrag(Engine::SceneObject* go) override;
    void onDragEnd(Engine::SceneObject* go) override;
    void tweenToIndex(int index, bool moveslow = false, UserCall compeletF = nullptr);
    void tweenToNear(int index, bool isBottom = false);
    void fullDisplayItem(int index);
    void ShowNext();
    void ShowPrev();
    void tweenAngle(float time, TweenValueType valueType, float toAngle, Method method, UserCall updateF,
                    UserCall completeF = nullptr, UserCall nearCompleteF = nullptr);
    // Lays the items out for an angle.
    void set_angle(float a);

    // State for callers and tests.
    float Angle() const { return _angle; }
    float RealAngle() const { return _realAngle; }
    float AngleSpace() const { return angleSpace; }
    float AngleMin() const { return angleMin; }
    float AngleMax() const { return angleMax; }
    bool CanMove() const { return canMove; }
    bool IsTweening() const { return haveStartEnterFrame; }
    // Returns the live vector, not a copy: a caller sees later changes, and iterators into it can
    // be invalidated if the pool is rebuilt.
    const std::vector<Engine::Ref<Engine::RectTransform>>& Items() const { return itemList; }
    const std::vector<int>& ItemIndices() const { return itemIndexList; }
    float TargetAngle() const { return targetAngle; }

protected:
    void Start() override;
    void Update() override;

private:
    bool Degenerate(const char* what) const;
    void InitListData();
    void calcNormalListParams();
    void toResize();
    bool HasPool() const { return !itemList.empty(); }
    void RegisterDrag(Engine::SceneObject* o);
    void RunTweenUpdate();
    void updateAngle() { set_angle(_angle); }
    void speedDownAngleChangeUpdate();
    void moveComplete();
    void nearComplete();
    void resetCurAngle();
    void SetCanMoveWhenIdle(bool value);
    // horizontalRight (0) and horizontalLeft (1) give true; verticallyTop (2) and verticallyDown
    // (3) give false.
    bool IsHorizontalList() const { return static_cast<int>(listDirection) < 2; }
    // Dynamic lists use their own lower limit, so code that clamps or tests the low end should ask
    // here instead of reading angleMin directly.
    float LowerBound() const { return isDynamicList ? angleMin2 : angleMin; }
    // The comparison is strict: five items of width 100 do not fit a window of 500 but do fit one
    // of 501. Before any sizes are set both sides are 0 and the answer is false. Converting
    // m_maxNum first keeps the product in float.
    bool ContentFits() const { return itemShowWidth * static_cast<float>(m_maxNum) < showWindowWidth; }
    float AlignOffset(float x, float scale) const;
    Engine::Vector3 PositionFor(float x, float y) const;
    void ApplyIndex(std::size_t k, int index, float scaleIfShown, bool list);
    void UpdateOutStates(float a);
    void StartTweenTo(float to, float time, Method method, UserCall complete, UserCall nearComplete);

    float m_radius = 300;
    float m_farScale = 0.5f;
    float m_nearScale = 1;
    bool m_distanceFollowScale = false;
    float m_offsetAngle = 0;
    int m_showNum = 0;
    float m_dragMult = 0;
    float m_slideMult = 1;
    int m_maxNum = 0;

    float _angle = 0;
    float _realAngle = 0;
    float angleMax = 0;
    // This is the lowest finite float, so until a real limit is stored no finite angle falls below
    // it. The upper limit starts at 0 instead.
    float angleMin = -3.402823466e+38f;
    float angleMin2 = -3.402823466e+38f;
    float angleSpace = 0;
    float angleWindow = 0;
    float showWindowWidth = 0;
    float itemShowWidth = 0;
    std::vector<Engine::Ref<Engine::RectTransform>> itemList;
    std::vector<float> itemStartAngleList;
    std::vector<int> itemIndexList;
    std::vector<Engine::Ref<ScrollViewProItem>> itemESVList;
    int curIndex = 1;
    float targetAngle = 0;
    int curShowIndex = 1;
    bool isCompleteMove = false;
    bool canMove = true;
    int lockRef = 0;
    bool prevCanMove = true;
    bool m_IsDraging = false;
    bool m_OutStartTriggered = false;
    bool m_OutEndTriggered = false;
    bool needResize = false;
    bool m_pendingCanMove = false;
    // m_pendingCanMove alone cannot tell a waiting false from nothing waiting, so this flag is
    // needed beside it.
    bool m_hasPendingCanMove = false;
    std::vector<Engine::Ref<Engine::Component>> m_registeredHubs;

    // Tween state.
    bool haveStartEnterFrame = false;
    double _ct = 0;
    float _curTweenTime = 0;
    float _totalTweenTime = 0;
    float _startAngle = 0;
    float _toAngle = 0;
    Method _tweenMethod = Method::LINEAR;
    TweenValueType _tweenValueType = TweenValueType::Angle;
    // These are empty until assigned, and calling an empty std::function throws
    // std::bad_function_call, so test each one before invoking it.
    UserCall _updateFunc, _completeFunc, _nearCompleteF, _nearCompleteF2;
    float _lastAngle = 0;
    float angleSpeed = 0;
    float angleTimeSpeed = 0;
    // Drag state.
    float sAngle = 0;
    float sx = 0;
    float disAngle = 0;
};

}  // namespace Qvn::UI
