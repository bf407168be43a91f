// Lookups, listener and setter helpers, copies and popup placement.
#include <cmath>
#include <limits>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Scene/Common.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "core/Runtime/UI/Component/Image/QvnImage.hpp"
#include "core/Runtime/UI/Component/TextEffect/UniformText.hpp"
#include "core/Runtime/UI/Helper/UIHelper.hpp"
#include "engine/Text/Format.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"
#include "engine/UI/Selectable.hpp"
#include "resources/Runtime/Asset/UIImage.hpp"

namespace Qvn::UI {
namespace {

constexpr std::string_view kHubType = "Qvn.EventTriggerListener";

// A pointer can be set while its object is already destroyed, so both are tested before the object
// is used.
bool Alive(const Engine::SceneObject* o) { return o && !o->Destroyed(); }

// The local position, rotation and scale of the original.
std::shared_ptr<Engine::SceneObject> Placed(std::shared_ptr<Engine::SceneObject> copy,
                                            const Engine::SceneObject& go) {
    // Runs after any change of parent, so whatever that did to the local values is overwritten
    // with those of the original.
    copy->SetLocalPosition(go.LocalPosition());
    copy->SetLocalRotation(go.LocalRotation());
    copy->SetLocalScale(go.LocalScale());
    return copy;
}

// A framework image through its own flag, any other through the shared materials.
void SetGrey(Engine::Image* sprite, bool grey) {
    if (!sprite) return;
    if (auto* qvn = dynamic_cast<QvnImage*>(sprite))
        qvn->Grey(grey);
    else if (grey)
        QvnImage::SetSpriteGrey(sprite);
    else
        QvnImage::SetSpriteNormal(sprite);
}

}  // namespace

Engine::SceneObject* UIHelper::GetChildByPath(Engine::SceneObject* root, std::string_view path, bool fuzzy) {
    return Common::FindChildByPath(root, path, fuzzy);
}

void UIHelper::AddListener(Engine::SceneObject* gameObject, EventTriggerType type, UIEventHandler handler) {
    // The lookup returns null for a null or destroyed object as well as for a missing component,
    // so the one check below covers all three.
    auto* hub = GetComponent<EventTriggerListener>(gameObject);
    if (!hub) {
        // The object itself may be null here, so its name is read only when there is one.
        D::Error("Component {0} not found on {1}", kHubType, gameObject ? gameObject->Name() : std::string());
        return;
    }
    hub->AddListener(type, std::move(handler));
}

void UIHelper::AddListener(Engine::SceneObject* gameObject, EventTriggerType type, std::string_view path,
                           UIEventHandler handler) {
    // An empty path means the object itself; otherwise the listener is looked up on the child
    // found by the fuzzy path search.
    auto* hub = GetComponent<EventTriggerListener>(gameObject, path);
    if (!hub) {
        D::Error("Component {0} not found", kHubType);
        return;
    }
    hub->AddListener(type, std::move(handler));
}

void UIHelper::RemoveListener(Engine::SceneObject* gameObject, EventTriggerType type) {
    auto* hub = GetComponent<EventTriggerListener>(gameObject);
    if (!hub) {
        D::Error("Component {0} not found on {1}", kHubType, gameObject ? gameObject->Name() : std::string());
        return;
    }
    hub->RemoveListener(type, 0);
}

// Returns the listener component on success and null after the logged error, so a caller that goes
// on with the result has to check it.
EventTriggerListener* UIHelper::ClearListener(Engine::SceneObject* gameObject, EventTriggerType type,
                                              std::string_view path) {
    auto* hub = GetComponent<EventTriggerListener>(gameObject, path);
    if (!hub) {
        D::Error("Component {0} not found", kHubType);
        return nullptr;
    }
    hub->RemoveListener(type, 0);
    return hub;
}

void UIHelper::SetText(Engine::SceneObject* gameObject, std::string_view childPath, std::string content) {
    auto* text = GetComponent<Engine::Text>(gameObject, childPath);
    if (!text) {
        D::Error("[UIHelper] Text component on " + std::string(childPath) + " not found");
        return;
    }
    text->SetText(std::move(content));
}

void UIHelper::SetImage(RM::UIImage* image, const std::string& assetPath, const AssetOwner& owner) {
    ResourceMgr::LoadImage(owner, image, assetPath, true, true);
}

void UIHelper::SetImageWithSlice(RM::UIImage* image, const std::string& assetPath, const AssetOwner& owner) {
    // The sprite is loaded for the owner even when image is null; only the assignment is skipped.
    auto sprite = ResourceMgr::LoadSprite(owner, assetPath);
    if (image) image->setSprite(std::move(sprite));
}

void UIHelper::TryActiveObj(Engine::SceneObject* obj, bool isActive) {
    // Compares the object's own flag, not its visibility: an object switched on under an inactive
    // parent counts as active, and no second call is made. Null and destroyed objects are ignored
    // silently, unlike in TryEnableObj.
    if (Alive(obj) && obj->ActiveSelf() != isActive) obj->SetActive(isActive);
}

void UIHelper::TryEnableObj(Engine::Component* com, bool isEnable) {
    if (!com || com->Destroyed()) {
        D::Error("[UIHelper] TryEnableObj: no component");
        return;
    }
    if (com->Enabled() != isEnable) com->SetEnabled(isEnable);
}

void UIHelper::SetSelectable(Engine::SceneObject* go, std::string_view childPath, bool flag) {
    // A missing child or component is passed over without an error line, unlike in SetText.
    if (auto* selectable = GetComponent<Engine::Selectable>(go, childPath)) selectable->SetInteractable(flag);
}

void UIHelper::SetSpriteGrey(Engine::Image* sprite) { SetGrey(sprite, true); }

void UIHelper::SetSpriteNormal(Engine::Image* sprite) { SetGrey(sprite, false); }

void UIHelper::SetItemGrey(Engine::SceneObject* item, bool grey) {
    // Both images are looked up before either is changed, so an item never ends up half grey.
    auto* icon = GetComponent<QvnImage>(item, "sp_icon");
    auto* bg = GetComponent<QvnImage>(item, "sp_bg");
    if (!icon || !bg) {
        D::Error("[UIHelper] SetItemGrey: sp_icon or sp_bg not found");
        return;
    }
    icon->Grey(grey);
    bg->Grey(grey);
}

void UIHelper::SetButtonText(Engine::SceneObject* buttonObj, const std::string& txt) {
    // The three labels are optional: each one found gets the same text, and a missing one is
    // skipped without an error line from this method.
    for (const char* path : {"txt1", "txt2", "txt3"})
        if (auto* text = GetComponent<Engine::Text>(buttonObj, path)) text->SetText(txt);
}

void UIHelper::SetButtonUniformText(Engine::SceneObject* buttonObj, const std::string& txt) {
    auto* uniform = GetComponent<UniformText>(buttonObj, "UniformText");
    if (!uniform) {
        D::Error("[UIHelper] SetButtonUniformText: UniformText not found");
        return;
    }
    uniform->SetText(txt);
}

std::string UIHelper::GetColorText(std::string_view colorType, std::string_view txt) {
    // The pattern is one of the EColorType strings or any other with {0}: Red with "5" gives
    // "<color=#F10000FF>5</color>".
    return Engine::Format(colorType, txt);
}

std::string UIHelper::ReplaceSpace(std::string_view raw) {
    std::string out;
    // Only a lower bound, since a no-break space takes two bytes in UTF-8: "a b" grows from 3
    // bytes to 4. Going byte by byte is sound because the byte of a plain space never occurs
    // inside a longer UTF-8 character.
    out.reserve(raw.size());
    for (char c : raw) {
        if (c == ' ')
            out += NoBreakSpace;
        else
            out.push_back(c);
    }
    return out;
}

std::shared_ptr<Engine::SceneObject> UIHelper::Clone(Engine::SceneObject* go) {
    if (!Alive(go)) return nullptr;
    auto copy = Engine::Instantiate(*go);
    copy->SetParent(go->Parent(), true);
    return Placed(std::move(copy), *go);
}

// The copy takes the original's local values but not its parent, so it can stand elsewhere in the
// world until the caller attaches it.
std::shared_ptr<Engine::SceneObject> UIHelper::CloneWithoutSetParent(Engine::SceneObject* go) {
    if (!Alive(go)) return nullptr;
    return Placed(Engine::Instantiate(*go), *go);
}

std::shared_ptr<Engine::SceneObject> UIHelper::CloneAndSetParent(Engine::SceneObject* go,
                                                                 Engine::SceneObject* parent) {
    if (!Alive(go)) return nullptr;
    auto copy = Engine::Instantiate(*go);
    // Without a live parent the copy is still made and returned, just not attached.
    if (Alive(parent)) copy->SetParent(parent, true);
    return Placed(std::move(copy), *go);
}

void UIHelper::SetParent(Engine::SceneObject* go, Engine::SceneObject* parent) {
    if (Alive(go)) go->SetParent(parent, true);
}

// Fits the child list to count by reusing, adding and hiding. With 3 children and a count of 5,
// children 0 to 2 are reused and two clones are added; with a count of 2, child 2 is hidden.
// Nothing is destroyed, and reused children keep their active state, so switching them on is up to
// callBack.
void UIHelper::CreateChildObjects(Engine::SceneObject* par, Engine::SceneObject* cloneItem, int count,
                                  const std::function<void(Engine::SceneObject*)>& callBack) {
    if (!Alive(par)) return;
    // Taken before the loop, so clones added in it do not count as existing children, and the
    // hiding loop at the end cannot reach them.
    const auto childCount = static_cast<int>(par->ChildCount());
    for (int i = 0; i < count; ++i) {
        if (i >= childCount && !CloneAndSetParent(cloneItem, par)) break;  // no template: nothing to add
        if (callBack && static_cast<std::size_t>(i) < par->ChildCount())
            callBack(par->GetChild(static_cast<std::size_t>(i)));
    }
    // A negative count starts at 0 and hides all the children instead of using a negative index.
    for (int i = std::max(count, 0); i < childCount; ++i)
        par->GetChild(static_cast<std::size_t>(i))->SetActive(false);
}

// Places a popup beside a point, with coordinates counted from the lower left of the full
// resolution. Until the pivot step pos is the window's centre: a side is chosen, the centre is
// shifted to stay on screen, and the arrow is moved the opposite way so it still points at the
// target. The position is returned even when there is no window object to move.
Engine::Vector2 UIHelper::CalcPopupPos(Engine::Vector2 tempPopPosition, Engine::Vector2 popWndSize,
                                       Engine::SceneObject* wndObj, Engine::SceneObject* arrowLeftObj,
                                       Engine::SceneObject* arrowRightObj, Engine::SceneObject* arrowTopObj,
                                       Engine::SceneObject* arrowBottomObj, bool needControlArrow,
                                       float fullUIResolutionWidth, float fullUIResolutionHeight,
                                       bool adjustPivot, float arrowOffset, float topOffset,
                                       float bottomOffset, bool isShowTopBottomArrowFirst, bool showLeft) {
    const float x = tempPopPosition.x, y = tempPopPosition.y, w = popWndSize.x, h = popWndSize.y;
    // Here "left" means remaining: the room to the right of the point and the room above it.
    const float leftX = fullUIResolutionWidth - x, leftY = fullUIResolutionHeight - y;
    // NaN marks the axis the chosen side does not set; the arrow keeps its current coordinate
    // there.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Engine::Vector2 pos{x, y}, pivot{0, 0};
    float arrowX = nan, arrowY = nan;
    Engine::SceneObject* arrow = nullptr;
    // All arrows go off first, so a popup that is shown again on another side does not keep its
    // earlier arrow.
    for (auto* a : {arrowLeftObj, arrowRightObj, arrowTopObj, arrowBottomObj}) TryActiveObj(a, false);

    // Above is preferred, then below. On 1920 x 1080 with the point (100, 300), a 400 x 200 window
    // and an arrow offset of 100, 780 units remain above and 300 are needed. The centre moves from
    // x 100 to 200, arrowX is -100, pos.y is 300 + 100 + 100 = 500, and the pivot is (0.25, 0).
    if (isShowTopBottomArrowFirst && (leftY >= h + arrowOffset || y >= h + arrowOffset)) {
        if (leftX < w / 2)
            pos.x -= w / 2 - leftX;
        else if (x < w / 2)
            pos.x = w / 2;
        arrowX = x - pos.x;
        if (leftY >= h + arrowOffset) {
            pos.y = y + h / 2 + arrowOffset;
            arrow = arrowBottomObj;
            pivot = {arrowX / w + 0.5f, 0};
        } else {
            pos.y = y - h / 2 - arrowOffset;
            arrow = arrowTopObj;
            pivot = {arrowX / w + 0.5f, 1};
        }
    } else {
        if (leftY < h / 2 + topOffset)
            pos.y -= h / 2 - leftY;
        else if (y < h / 2 + bottomOffset)
            pos.y = h / 2;
        arrowY = y - pos.y;
        // The window goes right of the point unless showLeft is set or the room is short; the left
        // side is then taken without a check of its own. With x 1800 on a width of 1920, a 400
        // wide window and an offset of 100, only 120 of 500 units remain, so the centre goes to
        // 1500. The arrow is the one on the edge facing the point.
        if (showLeft || leftX < w + arrowOffset) {
            pos.x = x - w / 2 - arrowOffset;
            arrow = arrowRightObj;
            pivot = {1, arrowY / h + 0.5f};
        } else {
            pos.x = x + w / 2 + arrowOffset;
            arrow = arrowLeftObj;
            pivot = {0, arrowY / h + 0.5f};
        }
    }

    Engine::RectTransform* wnd = Alive(wndObj) ? wndObj->GetComponent<Engine::RectTransform>() : nullptr;
    if (needControlArrow && Alive(arrow)) {
        arrow->SetActive(true);
        if (auto* art = arrow->GetComponent<Engine::RectTransform>()) {
            const Engine::Vector2 ws = wnd ? wnd->GetRect().Size() : Engine::Vector2{};
            const Engine::Vector2 as = art->GetRect().Size();
            const Engine::Vector2 current = art->AnchoredPosition();
            // Measured from the window's centre, this keeps the arrow off the corners: a window of
            // 400 and an arrow of 20 allow -176 to 176, so -190 becomes -176.
            auto clamp = [](float v, float window, float own) {
                if (v > window / 2 - own - 4) return window / 2 - own - 4;
                if (v < own - window / 2 + 4) return own - window / 2 + 4;
                return v;
            };
            const float ax = std::isnan(arrowX) ? current.x : clamp(arrowX, ws.x, as.x);
            const float ay = std::isnan(arrowY) ? current.y : clamp(arrowY, ws.y, as.y);
            art->SetAnchoredPosition({ax, ay});
        }
    }
    // A window without width or height keeps its pivot (the ratio would be no number).
    if (adjustPivot && w != 0 && h != 0) {
        // The anchored position belongs to the pivot, so pos must move along with it or the window
        // would jump. In the example of the point (100, 300), the centre (200, 500) with pivot
        // (0.25, 0) becomes (100, 400): straight above the point, at the arrow's place.
        if (wnd) wnd->SetPivot(pivot);
        pos += Engine::Vector2{(pivot.x - 0.5f) * w, (pivot.y - 0.5f) * h};
    }
    if (wnd) wnd->SetAnchoredPosition(pos);
    return pos;
}

Engine::Vector2 UIHelper::GetCanvasScreenScale(Engine::SceneObject* window) {
    const Engine::RectTransform* rt = Alive(window) ? window->GetComponent<Engine::RectTransform>() : nullptr;
    const Engine::Vector2 size = rt ? rt->GetRect().Size() : Engine::Vector2{};
    // A null or destroyed window, one without a rect, and one of size zero all give a neutral
    // scale. Otherwise the result is window units per screen pixel: 1920 units on 960 pixels give
    // 2.
    if (size == Engine::Vector2{0, 0}) return {1, 1};
    return {size.x / static_cast<float>(Engine::Screen::Width()),
            size.y / static_cast<float>(Engine::Screen::Height())};
}

Engine::Vector2 UIHelper::WorldToUIPoint(Engine::Canvas* canvas, Engine::Vector3 position,
                                         const Engine::Camera* camera) {
    static Engine::Vector2 m_TempPosition;
    // Without a camera the position is taken as a screen point already. The camera passed in only
    // projects the world position; the way back into the canvas uses the canvas's own camera.
    const Engine::Vector3 screen = camera ? camera->WorldToScreenPoint(position) : position;
    m_TempPosition = {screen.x, screen.y};
    Engine::Vector2 local{};
    if (canvas)
        if (const auto* rt = canvas->GetRectTransform())
            Engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, m_TempPosition,
                                                                             canvas->WorldCamera(), local);
    // Stays (0, 0) when there is no canvas or it has no rect.
    return local;
}

Engine::Rect UIHelper::GetUIRectInCanvas(Engine::SceneObject* root, Engine::SceneObject* ui) {
    auto* canvas = Alive(root) ? root->GetComponent<Engine::Canvas>() : nullptr;
    if (!canvas || !Alive(ui)) return {0, 0, 0, 0};
    // The world x and y are passed on directly as the screen point, with no projection before.
    const Engine::Vector3 world = ui->Position();
    Engine::Vector2 local{};
    if (const auto* rt = canvas->GetRectTransform())
        Engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(
            *rt, {world.x, world.y}, root->GetComponent<Engine::Camera>(), local);
    const auto* uiRect = ui->GetComponent<Engine::RectTransform>();
    if (!uiRect) return {0, 0, 0, 0};
    const Engine::Vector2 sd = uiRect->SizeDelta();
    // Treats the local point as the centre: (100, 50) with a size delta of (40, 20) gives a rect
    // from (80, 40). The size delta equals the real size only while the anchors lie together, not
    // when they stretch.
    return {local.x - sd.x / 2, local.y - sd.y / 2, sd.x, sd.y};
}

Engine::Vector2 UIHelper::ConverterRectTransfToRectTransfLocalPos(
    const Engine::RectTransform* fromTransform, const Engine::RectTransform* targetTransform,
    const Engine::Canvas* targetCanvas) {
    static Engine::Vector3 m_TempCorners[4];
    // A missing argument gives (0, 0), which a caller cannot tell from a real result at the
    // origin.
    if (!fromTransform || !targetTransform || !targetCanvas) return {};
    fromTransform->GetWorldCorners(m_TempCorners);
    Engine::Vector3 centre{};
    for (const auto& c : m_TempCorners) centre = centre + c;
    // The mean of the four corners is the visual centre, so the source's pivot has no influence on
    // the result.
    centre = centre * 0.25f;
    const Engine::Camera* camera = targetCanvas->WorldCamera();
    // The same camera serves the way to the screen and the way back; two different ones would
    // shift the point.
    const Engine::Vector2 screen = Engine::RectTransformUtility::WorldToScreenPoint(camera, centre);
    Engine::Vector2 local{};
    Engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*targetTransform, screen, camera, local);
    return local;
}

Engine::Vector3 UIHelper::GetToolTipPos(const Engine::Camera* uiCamera,
                                        const Engine::SceneObject* transform) {
    if (!uiCamera || !transform) return {};
    // This is a screen point, not yet a canvas position such as WorldToUIPoint returns.
    return uiCamera->WorldToScreenPoint(transform->Position());
}

bool UIHelper::Is2X1() {
    // The casts keep the fraction that a whole-number division would lose. True only for screens
    // clearly wider than two to one: 2340 x 1080 is about 2.17 and passes, while 2160 x 1080 is
    // exactly 2 and does not.
    return static_cast<float>(Engine::Screen::Width()) / static_cast<float>(Engine::Screen::Height()) - 2.0f >
           0.01f;
}

}  // namespace Qvn::UI
