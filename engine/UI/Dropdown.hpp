#pragma once
// The dropdown: a selectable showing the chosen option (caption text and image) that opens a
// list of its options on a click.
//
// Show clones the (inactive) template next to it as the list ("Dropdown List"), with a
// canvas of its own drawn above the other UI (override sorting, order 30000) and a raycaster;
// one toggle item per option is cloned from the template's toggle item, the item text and
// image filled, the chosen one on, the items stacked down from the first. A blocker
// ("Blocker") covering the root canvas just below the list closes it on a tap outside.
// Tapping an item sets the value and closes the list; Hide destroys the list and the blocker
// (at the end of the frame). Both are owned: disabling or destroying the dropdown destroys
// them at once, and no item or blocker callback reaches a dropdown that is gone.
//
// The value is clamped to the options (0 without options). Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/UI/Canvas.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Selectable.hpp"
#include "engine/UI/Text.hpp"

namespace Engine {

class Dropdown : public Selectable, public IPointerClickHandler {
public:
    struct OptionData {
        std::string text;
        std::shared_ptr<Sprite> image;
    };
    using DropdownEvent = UnityEvent<int>;
    static constexpr int kListSortingOrder = 30000;

    Dropdown() = default;
    Dropdown(const Dropdown& other);
    ~Dropdown() override;

    RectTransform* Template() const { return m_template.Get(); }
    void SetTemplate(RectTransform* t) { m_template = t; }
    Text* CaptionText() const { return m_captionText.Get(); }
    void SetCaptionText(Text* t);
    Image* CaptionImage() const { return m_captionImage.Get(); }
    void SetCaptionImage(Image* i);
    // Inside the template's item: filled per option in the list.
    Text* ItemText() const { return m_itemText.Get(); }
    void SetItemText(Text* t) { m_itemText = t; }
    Image* ItemImage() const { return m_itemImage.Get(); }
    void SetItemImage(Image* i) { m_itemImage = i; }

    const std::vector<OptionData>& Options() const { return m_options; }
    void SetOptions(std::vector<OptionData> options);
    void AddOptions(const std::vector<std::string>& texts);
    void ClearOptions();

    int Value() const { return m_value; }
    // Clamped; listeners hear a change.
    virtual void SetValue(int v) { Set(v, true); }
    void SetValueWithoutNotify(int v) { Set(v, false); }
    // The caption shows the chosen option.
    void RefreshShownValue();

    DropdownEvent& OnValueChanged() { return *m_onValueChanged; }
    void SetOnValueChanged(std::shared_ptr<DropdownEvent> e) {
        m_onValueChanged = e ? std::move(e) : std::make_shared<DropdownEvent>();
    }
    std::shared_ptr<DropdownEvent> OnValueChangedHolder() const { return m_onValueChanged; }

    virtual void Show();
    virtual void Hide();
    bool IsExpanded() const;
    // The open list and blocker (nullptr when closed), and the items of the open list.
    SceneObject* List() const { return m_list.Get(); }
    SceneObject* Blocker() const { return m_blocker.Get(); }
    std::vector<Toggle*> Items() const;

    void OnPointerClick(PointerEventData& e) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    virtual SceneObject* CreateBlocker(Canvas& rootCanvas);
    virtual void OnSelectItem(Toggle* item);

private:
    void Set(int v, bool notify);
    void DestroyNowOwned();

    Ref<RectTransform> m_template;
    Ref<Text> m_captionText;
    Ref<Image> m_captionImage;
    Ref<Text> m_itemText;
    Ref<Image> m_itemImage;
    std::vector<OptionData> m_options;
    int m_value = 0;
    std::shared_ptr<DropdownEvent> m_onValueChanged = std::make_shared<DropdownEvent>();

    Ref<SceneObject> m_list;
    Ref<SceneObject> m_blocker;
    std::vector<Ref<Toggle>> m_items;
};

}  // namespace Engine
