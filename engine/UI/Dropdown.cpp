/*
 * Opens a list of options and turns a tap on one of them into a new value. Show copies the
 * template, finds the copied parts by their name paths with Counterpart, makes one toggle per
 * option and adds the blocker. Toggle callbacks go to OnSelectItem, which sets the value and calls
 * Hide; the blocker's click calls Hide directly. Value changes pass through Set, which clamps,
 * refreshes the caption and notifies. m_list, m_blocker and m_items describe the open state and
 * are reset together.
 */
#include "engine/UI/Dropdown.hpp"

#include <algorithm>

#include "engine/Log.hpp"
#include "engine/MainThread.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Text.hpp"

namespace Engine {

namespace {
// The path of `object` below `root` ("" for the root itself); false when it is not below.
bool RelativePath(const SceneObject* root, const SceneObject* object, std::string& path) {
    std::vector<const SceneObject*> chain;
    for (const SceneObject* o = object; o; o = o->Parent()) {
        if (o == root) {
            // The chain was gathered from the object upwards, so it is read backwards: Item,
            // Content, Viewport becomes "Viewport/Content/Item".
            path.clear();
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                if (!path.empty()) path += '/';
                path += (*it)->Name();
            }
            return true;
        }
        chain.push_back(o);
    }
    return false;
}

// The counterpart in a copy of `root` of a component found below `root`.
template <class T>
T* Counterpart(const SceneObject* root, const SceneObject* copy, const T* original) {
    // A null original is normal here, since item text and image are optional; callers test the
    // result.
    if (!original || !copy) return nullptr;
    std::string path;
    if (!RelativePath(root, original->GetSceneObject(), path)) return nullptr;
    const SceneObject* target = path.empty() ? copy : copy->FindChild(path);
    return target ? target->GetComponent<T>() : nullptr;
}

// Anchors at the parent's corners with no size delta give a rect equal to the parent's, whatever
// size that takes later.
RectTransform* Stretch(SceneObject* o) {
    auto* rt = o->GetRectTransform() ? o->GetRectTransform() : o->AddComponent<RectTransform>();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 1});
    rt->SetSizeDelta({0, 0});
    rt->SetAnchoredPosition({0, 0});
    return rt;
}
}  // namespace

// The open list, blocker and items are left out, so a copy starts closed. The event is left out
// too: the copy gets a fresh one with no listeners.
Dropdown::Dropdown(const Dropdown& other)
    : Selectable(other),
      m_template(other.m_template),
      m_captionText(other.m_captionText),
      m_captionImage(other.m_captionImage),
      m_itemText(other.m_itemText),
      m_itemImage(other.m_itemImage),
      m_options(other.m_options),
      m_value(other.m_value) {}

Dropdown::~Dropdown() = default;

void Dropdown::SetCaptionText(Text* t) {
    m_captionText = t;
    RefreshShownValue();
}

void Dropdown::SetCaptionImage(Image* i) {
    m_captionImage = i;
    RefreshShownValue();
}

void Dropdown::SetOptions(std::vector<OptionData> options) {
    m_options = std::move(options);
    // Brings the old value into the new range and notifies if it moved: value 4 with three new
    // options becomes 2. Set returns early when the index stays the same, hence the separate
    // refresh for changed text or image.
    Set(m_value, true);
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (const auto& t : texts) m_options.push_back({t, nullptr});
    // The value keeps its index; the refresh matters when the list was empty and option 0 now has
    // something to show.
    RefreshShownValue();
}

void Dropdown::ClearOptions() {
    m_options.clear();
    // Reset directly, not through Set, so listeners are not told.
    m_value = 0;
    RefreshShownValue();
}

void Dropdown::Set(int v, bool notify) {
    // With five options, 9 becomes 4 and -1 becomes 0. The comparison below uses the clamped
    // number, so asking for 9 while at 4 notifies nobody.
    const int clamped = m_options.empty() ? 0 : std::clamp(v, 0, static_cast<int>(m_options.size()) - 1);
    if (clamped == m_value) return;
    m_value = clamped;
    RefreshShownValue();
    if (notify) {
        // The local copy of the shared pointer keeps the event alive if a listener replaces it
        // through SetOnValueChanged during Invoke.
        auto holder = m_onValueChanged;
        holder->Invoke(m_value);
    }
}

// Without a valid option the caption text is emptied and the caption image disabled; an option
// without a sprite disables the image as well.
void Dropdown::RefreshShownValue() {
    const OptionData* data = m_value >= 0 && m_value < static_cast<int>(m_options.size())
                                 ? &m_options[static_cast<std::size_t>(m_value)]
                                 : nullptr;
    if (Text* t = m_captionText.Get()) t->SetText(data ? data->text : std::string());
    if (Image* i = m_captionImage.Get()) {
        i->SetSprite(data ? data->image : nullptr);
        i->SetEnabled(data && data->image);
    }
}

bool Dropdown::IsExpanded() const { return m_list.Get() != nullptr && !m_list->Destroyed(); }

std::vector<Toggle*> Dropdown::Items() const {
    std::vector<Toggle*> out;
    for (const auto& t : m_items)
        if (Toggle* p = t.Get()) out.push_back(p);
    return out;
}

void Dropdown::OnPointerClick(PointerEventData& e) {
    if (e.button != PointerEventData::InputButton::Left) return;
    Show();
}

void Dropdown::OnEnable() {
    Selectable::OnEnable();
    RefreshShownValue();
}

void Dropdown::OnDisable() {
    // Closing goes through DestroyNowOwned and not Hide, because Hide defers the destruction and
    // then calls Select().
    DestroyNowOwned();
    Selectable::OnDisable();
}

void Dropdown::OnDestroy() { DestroyNowOwned(); }

// Clearing the refs makes a repeated call harmless, as when OnDestroy follows OnDisable.
void Dropdown::DestroyNowOwned() {
    m_items.clear();
    if (SceneObject* list = m_list.Get()) DestroyImmediate(list);
    if (SceneObject* blocker = m_blocker.Get()) DestroyImmediate(blocker);
    m_list = nullptr;
    m_blocker = nullptr;
}

void Dropdown::Show() {
    QVN_ASSERT_MAIN_THREAD();
    if (!IsActiveAndEnabled() || !IsInteractable() || IsExpanded()) return;
    RectTransform* tmpl = m_template.Get();
    if (!tmpl) {
        Log::Error(
            "The dropdown template is not assigned. The template needs to be assigned and must have a child "
            "object with a Toggle component serving as the item.");
        return;
    }
    SceneObject* tmplObject = tmpl->GetSceneObject();
    Toggle* itemToggle = tmplObject->GetComponentInChildren<Toggle>(true);
    // The checks guarantee what the code below uses without testing: an item separate from the
    // template root, with a rect transform, inside a parent rect that can serve as content.
    if (!itemToggle || itemToggle->GetSceneObject() == tmplObject || !itemToggle->GetRectTransform() ||
        !itemToggle->GetSceneObject()->Parent() ||
        !itemToggle->GetSceneObject()->Parent()->GetRectTransform()) {
        Log::Error(
            "The dropdown template is not valid: its item needs a Toggle on a child object with a rect "
            "transform, inside a content rect.");
        return;
    }
    Canvas* canvas = GetComponentInParent<Canvas>();
    Canvas* root = canvas ? canvas->RootCanvas() : nullptr;
    if (!root) {
        Log::Error("The dropdown is not under a canvas.");
        return;
    }

    // The list, where the template is, drawn and hit above everything else.
    auto list = Instantiate(*tmplObject, tmplObject->Parent());
    list->SetName("Dropdown List");
    // From here on IsExpanded() reports true, and Hide or DestroyNowOwned can find the list.
    m_list = list.get();
    Canvas* listCanvas = list->GetComponent<Canvas>();
    if (!listCanvas) listCanvas = list->AddComponent<Canvas>();
    listCanvas->SetOverrideSorting(true);
    listCanvas->SetSortingOrder(kListSortingOrder);
    if (!list->GetComponent<GraphicRaycaster>()) list->AddComponent<GraphicRaycaster>();
    list->SetActive(true);

    // The toggle found above belongs to the template; its twin inside the list is the one to
    // clone, so the template itself stays untouched.
    Toggle* itemTemplate = Counterpart(tmplObject, list.get(), itemToggle);
    SceneObject* itemObject = itemTemplate->GetSceneObject();
    itemObject->SetActive(true);
    SceneObject* content = itemObject->Parent();
    auto* itemRect = itemObject->GetRectTransform();
    const float itemHeight = itemRect->GetRect().height;
    const Vector2 firstPosition = itemRect->AnchoredPosition();
    std::weak_ptr<Object> self = weak_from_this();
    for (std::size_t i = 0; i < m_options.size(); ++i) {
        const OptionData& data = m_options[i];
        auto item = Instantiate(*itemObject, content);
        item->SetName("Item " + std::to_string(i) + ": " + data.text);
        // Two hops: the inner call maps the template's text to the list's copy, the outer one maps
        // that to this item. A text outside the item yields null and is skipped.
        if (Text* t =
                Counterpart(itemObject, item.get(), Counterpart(tmplObject, list.get(), m_itemText.Get())))
            t->SetText(data.text);
        if (Image* img =
                Counterpart(itemObject, item.get(), Counterpart(tmplObject, list.get(), m_itemImage.Get()))) {
            img->SetSprite(data.image);
            img->SetEnabled(data.image != nullptr);
        }
        auto* rect = item->GetRectTransform();
        // Rows go downwards: with a first y of -10 and a height of 20, item 3 sits at -70.
        rect->SetAnchoredPosition({firstPosition.x, firstPosition.y - itemHeight * static_cast<float>(i)});
        Toggle* toggle = item->GetComponent<Toggle>();
        // Set silently, so preparing the list never counts as a choice.
        toggle->SetIsOnWithoutNotify(static_cast<int>(i) == m_value);
        Ref<Toggle> ref(toggle);
        // The flag is ignored because tapping the chosen item switches it off, and that must close
        // the list too. The raw this is used just after the weak handle shows the dropdown alive.
        toggle->OnValueChanged().AddListener([self, this, ref](bool) {
            if (IsAlive(self.lock()) && ref.Get()) OnSelectItem(ref.Get());
        });
        // Pushed in option order, since OnSelectItem takes the position as the value.
        m_items.emplace_back(toggle);
    }
    // Switched off after the loop, so that the items are cloned from an active object and the
    // pattern does not show as an extra row.
    itemObject->SetActive(false);
    // The content holds every item.
    if (auto* contentRect = content->GetRectTransform()) {
        const float needed = itemHeight * static_cast<float>(m_options.size());
        // Keeps the content's own padding: item height 20, content height 28 and five options give
        // 100 + 8 = 108. A content shorter than one item adds nothing.
        const float extra = contentRect->GetRect().height - itemHeight;
        contentRect->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, needed + std::max(0.0f, extra));
    }

    SceneObject* blocker = CreateBlocker(*root);
    m_blocker = blocker;
    // CreateBlocker is virtual and may return null. The order is derived from the list's canvas,
    // so an override's blocker also ends up one below it.
    if (blocker)
        if (Canvas* bc = blocker->GetComponent<Canvas>()) bc->SetSortingOrder(listCanvas->SortingOrder() - 1);
}

SceneObject* Dropdown::CreateBlocker(Canvas& rootCanvas) {
    auto blocker = SceneObject::Create("Blocker", rootCanvas.GetSceneObject());
    Stretch(blocker.get());
    auto* c = blocker->AddComponent<Canvas>();
    c->SetOverrideSorting(true);
    c->SetSortingOrder(kListSortingOrder - 1);
    blocker->AddComponent<GraphicRaycaster>();
    // Fully transparent, yet needed: raycasts hit graphics, so without an image the button would
    // get no clicks.
    auto* image = blocker->AddComponent<Image>();
    image->SetColor(Color{0, 0, 0, 0});
    auto* button = blocker->AddComponent<Button>();
    std::weak_ptr<Object> self = weak_from_this();
    button->OnClick().AddListener([self, this] {
        if (IsAlive(self.lock())) Hide();
    });
    return blocker.get();
}

void Dropdown::OnSelectItem(Toggle* item) {
    // Tapping the current choice has just switched it off. It is put back silently, which avoids
    // calling this method again; SetValue then sees no change and the list simply closes.
    if (!item->IsOn()) item->SetIsOnWithoutNotify(true);
    int index = -1;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].Get() == item) index = static_cast<int>(i);
    if (index >= 0) SetValue(index);
    Hide();
}

// Reached from callbacks of the list's toggles and the blocker's button, so destruction is
// deferred until those callbacks are over. The refs are dropped at once, so IsExpanded() is false
// straight away and Show could open a new list in the same frame.
void Dropdown::Hide() {
    m_items.clear();
    if (SceneObject* list = m_list.Get()) Destroy(list);
    if (SceneObject* blocker = m_blocker.Get()) Destroy(blocker);
    m_list = nullptr;
    m_blocker = nullptr;
    Select();
}

}  // namespace Engine
