#pragma once
// Small template widgets: a button that opens and closes a list, a button that turns an
// arrow, an accordion of drop-down lists, a localization-key marker for images, a switch
// that lets touches through, and a raw image whose four corners move (the carousel's items
// use it). The renderer of chosen objects into a texture is in UiParticlePost.hpp.

#include <string>
#include <vector>

#include "engine/UI/Graphic.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/Selectable.hpp"

namespace Qvn::UI {

class BtnDropDown : public Engine::Component {
public:
    BtnDropDown() = default;
    BtnDropDown(const BtnDropDown& other)
        : Component(other), ListView(other.ListView), mIsHiden(other.mIsHiden) {}

    Engine::Ref<Engine::SceneObject> ListView;
    bool mIsHiden = true;

    void OnBtnDropDownClicked();
    void ListShowControl(bool showOrHide);

protected:
    void Start() override;
};

class BtnGiftController : public Engine::Component {
public:
    BtnGiftController() = default;
    BtnGiftController(const BtnGiftController& other) : Component(other) {}
    Engine::SceneObject* Arrow() const { return m_arrow.Get(); }

protected:
    void Start() override;

private:
    Engine::Ref<Engine::Button> m_button;
    Engine::Ref<Engine::SceneObject> m_arrow;
};

// One list open at a time. Entries past the shortest of the three arrays are left out; a
// default index outside them opens no list (with an error line).
class DropDownList : public Engine::Component {
public:
    DropDownList() = default;
    DropDownList(const DropDownList& other)
        : Component(other),
          btnDropDowns(other.btnDropDowns),
          listViews(other.listViews),
          btnHideUps(other.btnHideUps),
          defaultListViewIndex(other.defaultListViewIndex) {}

    std::vector<Engine::Ref<Engine::SceneObject>> btnDropDowns;
    std::vector<Engine::Ref<Engine::SceneObject>> listViews;
    std::vector<Engine::Ref<Engine::SceneObject>> btnHideUps;
    int defaultListViewIndex = 0;
    int currentActiveIndex = -1;

    void ShowListView(int index);
    void HideListView(int index);
    int EntryCount() const;

protected:
    void Start() override;

private:
    static void Activate(const std::vector<Engine::Ref<Engine::SceneObject>>& list, int index, bool active);
};

class ImageIndex : public Engine::Component {
public:
    ImageIndex() = default;
    ImageIndex(const ImageIndex& other) : Component(other), LocalizationIndex(other.LocalizationIndex) {}
    std::string LocalizationIndex;
};

class TouchIgnore : public Engine::Component, public Engine::ICanvasRaycastFilter {
public:
    TouchIgnore() = default;
    TouchIgnore(const TouchIgnore& other) : Component(other), isEnable(other.isEnable) {}
    bool isEnable = true;
    bool IsRaycastLocationValid(Engine::Vector2, const Engine::Camera*) override { return !isEnable; }
};

class UISkewImage : public Engine::RawImage {
public:
    UISkewImage() = default;
    UISkewImage(const UISkewImage& other) = default;

    Engine::Vector3 OffsetLeftButtom() const { return m_offsets[0]; }
    void SetOffsetLeftButtom(Engine::Vector3 v) { Set(0, v); }
    Engine::Vector3 OffsetLeftTop() const { return m_offsets[1]; }
    void SetOffsetLeftTop(Engine::Vector3 v) { Set(1, v); }
    Engine::Vector3 OffsetRightTop() const { return m_offsets[2]; }
    void SetOffsetRightTop(Engine::Vector3 v) { Set(2, v); }
    Engine::Vector3 OffsetRightButtom() const { return m_offsets[3]; }
    void SetOffsetRightButtom(Engine::Vector3 v) { Set(3, v); }

protected:
    void OnPopulateMesh(Engine::VertexHelper& vh) override;

private:
    void Set(int corner, Engine::Vector3 v) {
        m_offsets[corner] = v;
        SetAllDirty();
    }
    // Bottom-left, top-left, top-right, bottom-right, as the quad's vertices run.
    Engine::Vector3 m_offsets[4]{};
};

}  // namespace Qvn::UI
