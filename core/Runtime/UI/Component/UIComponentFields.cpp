/*
 * Tells the engine's field registry how to read and write the stored fields of the framework's UI
 * components, each class under the name that templates use for it. RegisterUIComponentFields does
 * the work once per process: it has the engine's widgets registered, defines the main text, image,
 * control, scroll and tab classes, then calls the helpers for the rest. Order matters, because a
 * class defined with a second type argument takes over the fields of that parent. Small function
 * templates turn member pointers into getters and setters, and lists of points or numbers travel
 * as one string.
 */
#include "core/Runtime/UI/Component/UIComponentFields.hpp"

#include <mutex>
#include <string>
#include <vector>

#include "core/Runtime/UI/Component/ButtonScale/ButtonScale.hpp"
#include "core/Runtime/UI/Component/Carousel/ScrollViewPro.hpp"
#include "core/Runtime/UI/Component/ContentSlider/ContentSlider.hpp"
#include "core/Runtime/UI/Component/Controls/QvnButton.hpp"
#include "core/Runtime/UI/Component/Controls/QvnContainerItem.hpp"
#include "core/Runtime/UI/Component/Controls/QvnContentSizeFitter.hpp"
#include "core/Runtime/UI/Component/Controls/QvnDropdown.hpp"
#include "core/Runtime/UI/Component/Controls/QvnSlider.hpp"
#include "core/Runtime/UI/Component/EventTrigger/DoubleClickEventTrigger.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListenerWithoutDrag.hpp"
#include "core/Runtime/UI/Component/Graph/QvnCoordinate.hpp"
#include "core/Runtime/UI/Component/Graph/RadarChart.hpp"
#include "core/Runtime/UI/Component/Image/QvnImage.hpp"
#include "core/Runtime/UI/Component/InputField/ChatViewAdaptMobileKeyBoard.hpp"
#include "core/Runtime/UI/Component/InputField/QvnInputField.hpp"
#include "core/Runtime/UI/Component/InputField/QvnInputFieldScaler.hpp"
#include "core/Runtime/UI/Component/Keyboard/QvnTouchKeyBoard.hpp"
#include "core/Runtime/UI/Component/Keyboard/UICapture.hpp"
#include "core/Runtime/UI/Component/ListView/LoopItemShrink.hpp"
#include "core/Runtime/UI/Component/ListView/QvnLoopListView.hpp"
#include "core/Runtime/UI/Component/ListView/QvnLoopListViewItem.hpp"
#include "core/Runtime/UI/Component/PolygonResponse/PolygonResponseCollider.hpp"
#include "core/Runtime/UI/Component/RichText/QvnRichText.hpp"
#include "core/Runtime/UI/Component/RollPlate/RollPlate.hpp"
#include "core/Runtime/UI/Component/Scaler/RectTransformScaler.hpp"
#include "core/Runtime/UI/Component/ScrollRect/QvnScrollRect.hpp"
#include "core/Runtime/UI/Component/Stateful/StatefulWidgets.hpp"
#include "core/Runtime/UI/Component/Tab/QvnTab.hpp"
#include "core/Runtime/UI/Component/Text/MeshTextLocalization.hpp"
#include "core/Runtime/UI/Component/Text/QvnMeshText.hpp"
#include "core/Runtime/UI/Component/Text/QvnText.hpp"
#include "core/Runtime/UI/Component/TextEffect/UISafeAreaEventHandler.hpp"
#include "core/Runtime/UI/Component/TextEffect/UniformText.hpp"
#include "core/Runtime/UI/Component/Video/QvnVideoPlayer.hpp"
#include "core/Runtime/UI/Component/Widgets/SmallWidgets.hpp"
#include "core/Runtime/UI/Component/Widgets/UiParticlePost.hpp"
#include "engine/ComponentFields.hpp"

namespace Qvn::UI {

namespace {

using Engine::ComponentFields;

// Setters of plain members, of references and of reference lists (getters of the latter
// two read the member itself).
template <class T, class V>
auto Assign(V T::*member) {
    // The member pointer is captured by value, so the setter stays valid after this function has
    // returned. It writes the member and nothing else: no change notice, no range check. Fields
    // whose change must do more are given a method of the component instead. Reading needs no
    // wrapper, since a pointer to a data member is itself passed as the getter.
    return [member](T& c, const V& v) { c.*member = v; };
}
template <class T, class R>
auto RefGet(Engine::Ref<R> T::*member) {
    return [member](const T& c) { return (c.*member).Get(); };
}
template <class T, class R>
auto RefSet(Engine::Ref<R> T::*member) {
    // The assignment turns the plain pointer back into a reference. The component gets no call, so
    // a class that has to react when its target changes needs a setter method of its own.
    return [member](T& c, R* r) { c.*member = r; };
}
template <class T, class R>
auto ListSet(std::vector<Engine::Ref<R>> T::*member) {
    // Replaces the whole list instead of appending, so setting the field twice does not double it.
    // Order and length are kept and null pointers are not filtered out: the third entry stays the
    // third even when the second is missing, which code that goes by the index can count on.
    return [member](T& c, const std::vector<R*>& v) { (c.*member).assign(v.begin(), v.end()); };
}

// Lists of points and of numbers: entries separated by ";" ("" for none).
template <class V>
std::string ListText(const std::vector<V>& list) {
    std::string out;
    // The separator goes in front of an entry once `out` holds text, so the numbers 1, 2 and 3
    // become "1;2;3" when each is formatted as its bare digit. The text of one entry must not
    // contain ";" itself, or ParseList would split it in two.
    for (const auto& v : list) out += (out.empty() ? "" : ";") + Engine::FieldText::Format(v);
    return out;
}
template <class V>
bool ParseList(std::string_view text, std::vector<V>& out) {
    // Entries are gathered in a local list and handed over only at the end, so a text that fails
    // halfway leaves `out` as it was. An empty text skips the loop and succeeds with an empty
    // list, which is how a stored list is cleared.
    std::vector<V> list;
    while (!text.empty()) {
        // Without a further ";" find answers npos, and substr(0, npos) takes the rest as the last
        // entry. For "1;2" the first turn parses "1" and leaves "2"; the second finds no
        // separator, parses "2" and empties the text, which ends the loop. A trailing ";" adds no
        // entry, while an empty one in the middle goes to Parse as empty text.
        const auto semi = text.find(';');
        V v{};
        if (!Engine::FieldText::Parse(text.substr(0, semi), v)) return false;
        list.push_back(v);
        text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
    }
    out = std::move(list);
    return true;
}
template <class T, class V>
auto ListGet(std::vector<V> T::*member) {
    return [member](const T& c) { return ListText(c.*member); };
}
template <class T, class V>
auto ListParse(std::vector<V> T::*member) {
    return [member](T& c, const std::string& text) {
        std::vector<V> list;
        // The result of ParseList decides the write: a malformed text leaves the component's list
        // unchanged and reports nothing, whereas an empty text empties it.
        if (ParseList(text, list)) c.*member = std::move(list);
    };
}

// Apart from UISkewImage, the classes defined here name no parent, so the fields of their own are
// just the ones listed. A member added to one of these classes is not stored until it gets an
// entry as well.
void RegisterSmallWidgets() {
    using BD = BtnDropDown;
    ComponentFields::Define<BD>("Qvn.UI.BtnDropDown")
        .Reference<Engine::SceneObject>("ListView", RefGet(&BD::ListView), RefSet(&BD::ListView))
        .Value<bool>("mIsHiden", &BD::mIsHiden, Assign(&BD::mIsHiden));
    // Its button and arrow are found when it starts.
    ComponentFields::Define<BtnGiftController>("Qvn.UI.BtnGiftController");
    using DL = DropDownList;
    ComponentFields::Define<DL>("Qvn.UI.DropDownList")
        .ReferenceList<Engine::SceneObject>("btnDropDowns", &DL::btnDropDowns, ListSet(&DL::btnDropDowns))
        .ReferenceList<Engine::SceneObject>("listViews", &DL::listViews, ListSet(&DL::listViews))
        .ReferenceList<Engine::SceneObject>("btnHideUps", &DL::btnHideUps, ListSet(&DL::btnHideUps))
        .Value<int>("defaultListViewIndex", &DL::defaultListViewIndex, Assign(&DL::defaultListViewIndex))
        .Value<int>("currentActiveIndex", &DL::currentActiveIndex, Assign(&DL::currentActiveIndex));
    using SK = UISkewImage;
    // The four corner offsets are written through the component's setters, not with Assign, so a
    // loaded offset passes through the image's own code. Naming RawImage as the parent makes the
    // fields registered for it available here too.
    ComponentFields::Define<SK, Engine::RawImage>("Qvn.UI.UISkewImage")
        .Value<Engine::Vector3>("OffsetLeftButtom", &SK::OffsetLeftButtom, &SK::SetOffsetLeftButtom)
        .Value<Engine::Vector3>("OffsetRightButtom", &SK::OffsetRightButtom, &SK::SetOffsetRightButtom)
        .Value<Engine::Vector3>("OffsetLeftTop", &SK::OffsetLeftTop, &SK::SetOffsetLeftTop)
        .Value<Engine::Vector3>("OffsetRightTop", &SK::OffsetRightTop, &SK::SetOffsetRightTop);
    using PP = UiParticlePost;
    ComponentFields::Define<PP>("Qvn.UI.UiParticlePost")
        .ReferenceList<Engine::RectTransform>("DrawTargets", &PP::DrawTargets, ListSet(&PP::DrawTargets))
        .Reference<Engine::RawImage>("Img", RefGet(&PP::Img), RefSet(&PP::Img))
        .Value<float>("StrengthX", &PP::StrengthX, Assign(&PP::StrengthX))
        .Value<float>("StrengthY", &PP::StrengthY, Assign(&PP::StrengthY))
        .Value<float>("Alpha", &PP::Alpha, Assign(&PP::Alpha));
    using UA = UIAudio;
    ComponentFields::Define<UA>("Qvn.UI.UIAudio")
        .Value<std::string>("clickAudioEvent", &UA::clickAudioEvent, Assign(&UA::clickAudioEvent))
        .Value<bool>("DisHandler", &UA::DisHandler, Assign(&UA::DisHandler));
    // Its target image and texture are taken at the first capture.
    ComponentFields::Define<UICapture>("Qvn.UI.UICapture");
    using TK = QvnTouchKeyBoard;
    ComponentFields::Define<TK>("Qvn.UI.QvnTouchKeyBoard")
        .Reference<Engine::SceneObject>("m_MovePanel", RefGet(&TK::m_MovePanel), RefSet(&TK::m_MovePanel))
        .Value<bool>("m_ChangRectSize", &TK::m_ChangRectSize, Assign(&TK::m_ChangRectSize));
    using VP = QvnVideoPlayer;
    ComponentFields::Define<VP>("Qvn.UI.QvnVideoPlayer")
        .Reference<Engine::VideoPlayer>("mVideoPlayer", RefGet(&VP::mVideoPlayer), RefSet(&VP::mVideoPlayer))
        .Reference<Engine::AudioSource>("mAudioSource", RefGet(&VP::mAudioSource), RefSet(&VP::mAudioSource))
        .Reference<Engine::RawImage>("mRawImage", RefGet(&VP::mRawImage), RefSet(&VP::mRawImage));
    // Registered without fields, as the class has no data of its own; the entry makes the type
    // known under its name.
    ComponentFields::Define<UISafeAreaEventHandler>("Qvn.UI.UISafeAreaEventHandler");
    using SP = RectTransformScaleParent;
    // Setting m_Flag calls Init with the value, so loading this field runs that method rather than
    // just storing a bool. Flag reads it back.
    ComponentFields::Define<SP>("Qvn.UI.RectTransformScaleParent")
        .Value<bool>("m_Flag", &SP::Flag, &SP::Init);
    using SC = RectTransformScaler;
    // matchMode is registered with its enumeration type, so its setter receives a MatchMode and
    // needs no cast, unlike the fields of QvnImage and QvnLoopListView that are registered as int.
    ComponentFields::Define<SC>("Qvn.UI.RectTransformScaler")
        .Value<SC::MatchMode>("matchMode", &SC::matchMode, Assign(&SC::matchMode))
        .Value<float>("matchWidthOrHeight", &SC::matchWidthOrHeight, Assign(&SC::matchWidthOrHeight))
        .Reference<Engine::SceneObject>("ParentObj", RefGet(&SC::ParentObj), RefSet(&SC::ParentObj));
    using RP = Qvn::RollPlate;
    // RollPlate lives in Qvn, not in Qvn::UI, and its registered name follows the namespace. That
    // name is a plain string: moving or renaming the class does not change it, and it must stay
    // equal to what templates hold.
    ComponentFields::Define<RP>("Qvn.RollPlate")
        .ReferenceList<Engine::SceneObject>("Buttons", &RP::Buttons, ListSet(&RP::Buttons))
        .ReferenceList<Engine::SceneObject>("views", &RP::views, ListSet(&RP::views))
        .Reference<Engine::SceneObject>("rollPlate", RefGet(&RP::rollPlate), RefSet(&RP::rollPlate))
        .Value<Engine::Vector2>("sizeScale", &RP::sizeScale, Assign(&RP::sizeScale))
        .Reference<Engine::Button>("BtnHide", RefGet(&RP::BtnHide), RefSet(&RP::BtnHide))
        .Value<int>("slices", &RP::slices, Assign(&RP::slices))
        .Value<std::string>("mButtonName", &RP::mButtonName, Assign(&RP::mButtonName))
        .Value<std::string>("mButtonIcon", &RP::mButtonIcon, Assign(&RP::mButtonIcon));
    using PC = PolygonResponseCollider;
    // UVPoints is a list of points held as one text, with ";" between the entries. A text with one
    // unreadable point leaves the whole polygon as it was, rather than dropping that point alone.
    ComponentFields::Define<PC>("Qvn.UI.PolygonResponseCollider")
        .Value<bool>("AutoApply", &PC::AutoApply, Assign(&PC::AutoApply))
        .Value<std::string>("UVPoints", ListGet(&PC::UVPoints), ListParse(&PC::UVPoints));
}

// Defines event listeners and helpers for selecting, expanding and sliding, from three namespaces:
// Qvn::UI, Qvn and the global UI. Classes of the last two are written with their namespace, and
// the registered string repeats it. QvnDropdown is the only one here that names a parent.
void RegisterControls() {
    using E = Qvn::EventTriggerListener;
    ComponentFields::Define<E>("Qvn.EventTriggerListener")
        .Value<float>("LongPressBeginTime", &E::LongPressBeginTime, Assign(&E::LongPressBeginTime))
        .Value<float>("LongPressEndTime", &E::LongPressEndTime, Assign(&E::LongPressEndTime))
        .Value<bool>("clickThrough", &E::clickThrough, Assign(&E::clickThrough))
        .Value<bool>("enableScrollRectFilter", &E::enableScrollRectFilter, Assign(&E::enableScrollRectFilter))
        .Value<bool>("checkInteractable", &E::checkInteractable, Assign(&E::checkInteractable))
        .Value<bool>("continueFireDownEventWhenSRFilter", &E::continueFireDownEventWhenSRFilter,
                     Assign(&E::continueFireDownEventWhenSRFilter));
    ComponentFields::Define<Qvn::EventTriggerListenerWithoutDrag>("Qvn.EventTriggerListenerWithoutDrag");
    using DC = ::UI::DoubleClickEventTrigger;
    // The alias needs its leading "::" because inside Qvn::UI the bare name UI finds the enclosing
    // namespace first, and DoubleClickEventTrigger would be looked up there. The registered string
    // has no Qvn prefix for the same reason: the class lives in the global UI namespace.
    ComponentFields::Define<DC>("UI.DoubleClickEventTrigger")
        .Value<float>("durationThreshold", &DC::durationThreshold, Assign(&DC::durationThreshold));
    using CI = QvnContainerItem;
    // Selected is one name for both reading and writing, so a bare member pointer would be
    // ambiguous; the two lambdas choose the form by their arguments. Writing m_Selected therefore
    // goes through the component's setter, while the three lists are replaced directly.
    ComponentFields::Define<CI>("Qvn.UI.QvnContainerItem")
        .ReferenceList<Engine::RectTransform>("ControlChildsOn", &CI::ControlChildsOn,
                                              ListSet(&CI::ControlChildsOn))
        .ReferenceList<Engine::RectTransform>("ControlChildsOff", &CI::ControlChildsOff,
                                              ListSet(&CI::ControlChildsOff))
        .ReferenceList<Engine::RectTransform>("ControlChilds", &CI::ControlChilds,
                                              ListSet(&CI::ControlChilds))
        .Value<bool>(
            "m_Selected", [](const CI& c) { return c.Selected(); }, [](CI& c, bool v) { c.Selected(v); });
    ComponentFields::Define<QvnDropdown, Engine::Dropdown>("Qvn.UI.QvnDropdown");
    using DT = QvnDropdownTemple;
    ComponentFields::Define<DT>("Qvn.UI.QvnDropdownTemple")
        .Reference<Engine::SceneObject>("OnShowButton", RefGet(&DT::OnShowButton), RefSet(&DT::OnShowButton))
        .Reference<Engine::SceneObject>("OnHideButton", RefGet(&DT::OnHideButton), RefSet(&DT::OnHideButton));
    using TE = QvnToggleExpand;
    ComponentFields::Define<TE>("Qvn.UI.QvnToggleExpand")
        .ReferenceList<Engine::RectTransform>("ControlChildsOn", &TE::ControlChildsOn,
                                              ListSet(&TE::ControlChildsOn))
        .ReferenceList<Engine::RectTransform>("ControlChildsOff", &TE::ControlChildsOff,
                                              ListSet(&TE::ControlChildsOff));
    using FC = UIFixOldPrefabNestedCanvas;
    ComponentFields::Define<FC>("Qvn.UI.UIFixOldPrefabNestedCanvas")
        .Value<bool>("_needUpdate", &FC::_needUpdate, Assign(&FC::_needUpdate));
    // Its material is the particle graphic's, found when it starts.
    ComponentFields::Define<::UI::ParticleSystemTimePass>("UI.ParticleSystemTimePass");
    using CS = Qvn::ContentSlider;
    // The stored name m_SlideFrame belongs to a value reached through SlideFrameCount and
    // SetSlideFrameCount, so the slider's own setter sees a loaded number.
    ComponentFields::Define<CS>("Qvn.ContentSlider")
        .ReferenceList<Engine::RectTransform>("pageRects", &CS::pageRects, ListSet(&CS::pageRects))
        .Value<int>("m_SlideFrame", &CS::SlideFrameCount, &CS::SetSlideFrameCount);
    using ST = Qvn::SlideEventTrigger;
    ComponentFields::Define<ST>("Qvn.SlideEventTrigger")
        .Value<float>("slideRatioThreshold", &ST::slideRatioThreshold, Assign(&ST::slideRatioThreshold))
        .ReferenceList<Qvn::EventTriggerListener>("dragTriggers", &ST::dragTriggers,
                                                  ListSet(&ST::dragTriggers));
    using CO = Qvn::ColorInferer;
    ComponentFields::Define<CO>("Qvn.ColorInferer")
        .Reference<Engine::Graphic>("target", RefGet(&CO::target), RefSet(&CO::target))
        .Value<Engine::Color>("onSelectColor", &CO::onSelectColor, Assign(&CO::onSelectColor))
        .Value<Engine::Color>("deSelectColor", &CO::deSelectColor, Assign(&CO::deSelectColor));
}

void RegisterInputAndText() {
    using CK = ChatViewAdaptMobileKeyBoard;
    ComponentFields::Define<CK>("Qvn.UI.ChatViewAdaptMobileKeyBoard")
        .Reference<Engine::InputField>("inputField", RefGet(&CK::inputField), RefSet(&CK::inputField));
    using IS = QvnInputFieldScaler;
    ComponentFields::Define<IS>("Qvn.UI.QvnInputFieldScaler")
        .Value<int>("fontSize", &IS::fontSize, Assign(&IS::fontSize))
        .Value<bool>("fixedWidth", &IS::fixedWidth, Assign(&IS::fixedWidth))
        .Value<bool>("keepInitWidthSize", &IS::keepInitWidthSize, Assign(&IS::keepInitWidthSize))
        .Value<Engine::Rect>("m_desginRect", &IS::m_desginRect, Assign(&IS::m_desginRect))
        .Value<int>("priority", &IS::priority, Assign(&IS::priority));
    ComponentFields::Define<QvnMeshText, Engine::TextMesh>("Qvn.UI.QvnMeshText");
    ComponentFields::Define<QvnMeshTextUI, Engine::TextMeshUGUI>("Qvn.UI.QvnMeshTextUI");
    using ML = MeshTextLocalization;
    // Key and literal go to the stored text through SetStoredKey and SetStoredText, so one
    // template can fill both fields. The getter of m_Text reads StoredText, not the displayed
    // text: reading the displayed one back would put a translation where the literal belongs.
    ComponentFields::Define<ML>("Qvn.UI.MeshTextLocalization")
        .Value<std::string>("m_Key", &ML::Key,
                            [](ML& c, const std::string& v) { c.Stored().SetStoredKey(v); })
        .Value<std::string>(
            "m_Text", [](const ML& c) { return c.Stored().StoredText(); },
            [](ML& c, const std::string& v) { c.Stored().SetStoredText(v); })
        .Value<int>("m_LanguageIndex", &ML::LanguageIndex, &ML::SetLanguageIndex);
    using SR = QvnSpriteRawImage;
    // Only the path of the texture is a field. The getter takes assetPath from the reference and
    // the setter builds a new TextureRef from the text, so anything else the old reference held is
    // replaced with it.
    ComponentFields::Define<SR, QvnRawImage>("Qvn.UI.QvnSpriteRawImage")
        .Value<std::string>(
            "_texture", [](const SR& c) { return c._texture.assetPath; },
            [](SR& c, const std::string& v) { c._texture = ResourceManagement::TextureRef(v); });
}

void RegisterListsAndScrollers() {
    using LI = QvnLoopListViewItem;
    ComponentFields::Define<LI>("Qvn.UI.QvnLoopListViewItem")
        .Value<int>("UserIntData1", &LI::UserIntData1, Assign(&LI::UserIntData1))
        .Value<int>("UserIntData2", &LI::UserIntData2, Assign(&LI::UserIntData2))
        .Value<std::string>("UserStringData1", &LI::UserStringData1, Assign(&LI::UserStringData1))
        .Value<std::string>("UserStringData2", &LI::UserStringData2, Assign(&LI::UserStringData2))
        .Value<float>("StartPosOffset", &LI::StartPosOffset, Assign(&LI::StartPosOffset))
        .Value<float>("Padding", &LI::Padding, Assign(&LI::Padding))
        .Value<std::string>("ItemPrefabName", &LI::ItemPrefabName, Assign(&LI::ItemPrefabName));
    using LS = LoopItemShrink;
    ComponentFields::Define<LS>("Qvn.UI.LoopItemShrink")
        .Value<float>("shrinkDuration", &LS::shrinkDuration, Assign(&LS::shrinkDuration))
        .Value<float>("reshrinkDuration", &LS::reshrinkDuration, Assign(&LS::reshrinkDuration));
    ComponentFields::Define<FocusScrollRect, QvnScrollRect>("Qvn.UI.FocusScrollRect");
    ComponentFields::Define<QvnScrollBar, Engine::Scrollbar>("Qvn.UI.QvnScrollBar");
    ComponentFields::Define<QvnRectMask2D, Engine::RectMask2D>("Qvn.UI.QvnRectMask2D");

    // The pool size and the item count are left out: their setters build the item pool,
    // which a template must not do.
    using SV = ScrollViewPro;
    // Fields with a set_ method (m_radius, m_farScale, m_nearScale, m_dragMult, m_slideMult,
    // m_distanceFollowScale and m_offsetAngle) go through it, under a stored name with the m_
    // prefix; the other values are plain members written by Assign. When a plain member gains a
    // setter that does more than store, its entry has to change from Assign to that setter, or
    // loading will bypass it.
    ComponentFields::Define<SV>("Qvn.UI.ScrollViewPro")
        .Value<Direction>("listDirection", &SV::listDirection, Assign(&SV::listDirection))
        .Value<DragCycleGroupType>("type", &SV::type, Assign(&SV::type))
        .Value<Align>("alignType", &SV::alignType, Assign(&SV::alignType))
        .Value<int>("itemHeight", &SV::itemHeight, Assign(&SV::itemHeight))
        .Reference<Engine::SceneObject>("parent", RefGet(&SV::parent), RefSet(&SV::parent))
        .Reference<Engine::SceneObject>("baseItem", RefGet(&SV::baseItem), RefSet(&SV::baseItem))
        .Reference<Engine::SceneObject>("dragItem", RefGet(&SV::dragItem), RefSet(&SV::dragItem))
        .Value<bool>("connectBeginEnd", &SV::connectBeginEnd, Assign(&SV::connectBeginEnd))
        .Value<bool>("handledDrag", &SV::handledDrag, Assign(&SV::handledDrag))
        .Value<float>("m_radius", &SV::radius, &SV::set_radius)
        .Value<float>("tweenToIndexTime", &SV::tweenToIndexTime, Assign(&SV::tweenToIndexTime))
        .Value<Engine::Color>("fadeColor", &SV::fadeColor, Assign(&SV::fadeColor))
        .Value<bool>("useShowNum", &SV::useShowNum, Assign(&SV::useShowNum))
        .Value<bool>("ForceCanMove", &SV::ForceCanMove, Assign(&SV::ForceCanMove))
        .Value<bool>("enableDrag", &SV::enableDrag, Assign(&SV::enableDrag))
        .Value<float>("brakeTime", &SV::brakeTime, Assign(&SV::brakeTime))
        .Value<float>("dragBackTime", &SV::dragBackTime, Assign(&SV::dragBackTime))
        .Value<float>("m_farScale", &SV::farScale, &SV::set_farScale)
        .Value<float>("m_nearScale", &SV::nearScale, &SV::set_nearScale)
        .Value<float>("minScaleLimit", &SV::minScaleLimit, Assign(&SV::minScaleLimit))
        .Value<float>("dragStopValue", &SV::dragStopValue, Assign(&SV::dragStopValue))
        .Value<float>("m_dragMult", &SV::dragMult, &SV::set_dragMult)
        .Value<float>("m_slideMult", &SV::slideMult, &SV::set_slideMult)
        .Value<float>("nearStopProgress", &SV::nearStopProgress, Assign(&SV::nearStopProgress))
        .Value<bool>("m_distanceFollowScale", &SV::distanceFollowScale, &SV::set_distanceFollowScale)
        .Value<float>("m_offsetAngle", &SV::offsetAngle, &SV::set_offsetAngle)
        .Value<bool>("isDynamicList", &SV::isDynamicList, Assign(&SV::isDynamicList));
    using SI = ScrollViewProItem;
    ComponentFields::Define<SI>("Qvn.UI.ScrollViewProItem")
        .ReferenceList<Engine::SceneObject>("colorControlList", &SI::colorControlList,
                                            ListSet(&SI::colorControlList))
        .Value<bool>("autoFindEnchanceScollView", &SI::autoFindEnchanceScollView,
                     Assign(&SI::autoFindEnchanceScollView));
    using SD = ScrollViewProDragItem;
    ComponentFields::Define<SD>("Qvn.UI.ScrollViewProDragItem")
        .Reference<ScrollViewPro>("esv", RefGet(&SD::esv), RefSet(&SD::esv));
}

// The three graphics take over the fields of MaskableGraphic and add their drawing settings. Those
// are written straight to the members, and the setters themselves ask for no redraw, which is
// worth knowing before using them on a graphic that is already shown.
void RegisterCharts() {
    using C = QvnCoordinate;
    ComponentFields::Define<C, Engine::MaskableGraphic>("Qvn.UI.QvnCoordinate")
        .Value<Engine::Color>("m_XColor", &C::m_XColor, Assign(&C::m_XColor))
        .Value<Engine::Color>("m_YColor", &C::m_YColor, Assign(&C::m_YColor))
        .Value<int>("m_XCut", &C::m_XCut, Assign(&C::m_XCut))
        .Value<int>("m_YCut", &C::m_YCut, Assign(&C::m_YCut))
        .Value<float>("m_lineRadius", &C::m_lineRadius, Assign(&C::m_lineRadius))
        .Value<float>("m_CutLength", &C::m_CutLength, Assign(&C::m_CutLength))
        .Value<Engine::Vector2>("m_OriginOffset", &C::m_OriginOffset, Assign(&C::m_OriginOffset))
        .Value<float>("m_XLength", &C::m_XLength, Assign(&C::m_XLength))
        .Value<float>("m_YLength", &C::m_YLength, Assign(&C::m_YLength))
        .Value<float>("m_ArrowLength", &C::m_ArrowLength, Assign(&C::m_ArrowLength))
        .Value<Engine::Vector2>("m_XAxisVal", &C::m_XAxisVal, Assign(&C::m_XAxisVal))
        .Value<Engine::Vector2>("m_YAxisVal", &C::m_YAxisVal, Assign(&C::m_YAxisVal));
    using G = QvnLineGraph;
    // m_LogicPosList is stored as text, so the whole line is one field, and a single unreadable
    // point keeps all the previous points. m_Coordinate refers to a QvnCoordinate component, which
    // is how a template ties a graph to its axes.
    ComponentFields::Define<G, Engine::MaskableGraphic>("Qvn.UI.QvnLineGraph")
        .Reference<QvnCoordinate>("m_Coordinate", RefGet(&G::m_Coordinate), RefSet(&G::m_Coordinate))
        .Value<std::string>("m_LogicPosList", ListGet(&G::m_LogicPosList), ListParse(&G::m_LogicPosList))
        .Value<Engine::Color>("m_LineColor", &G::m_LineColor, Assign(&G::m_LineColor))
        .Value<float>("m_LineWidth", &G::m_LineWidth, Assign(&G::m_LineWidth))
        .Value<bool>("m_Bezier", &G::m_Bezier, Assign(&G::m_Bezier))
        .Value<float>("m_BezierSmooth", &G::m_BezierSmooth, Assign(&G::m_BezierSmooth));
    // The bound coordinate is found when it starts (autoBind); binding subscribes, so a
    // template does not set it.
    using D = CoordinateDecorator;
    ComponentFields::Define<D>("Qvn.UI.CoordinateDecorator")
        .Value<bool>("autoBind", &D::autoBind, Assign(&D::autoBind))
        .Value<Engine::Vector2>("m_LogicPos", &D::LogicPos, &D::SetLogicPos);
    using R = ::RadarChart;
    // RadarChart sits in the global namespace, hence the leading "::" in the alias and the
    // registered name without a prefix. Its values are a list of numbers held as one text, and an
    // empty text clears them.
    ComponentFields::Define<R, Engine::MaskableGraphic>("RadarChart")
        .Value<FillType>("fillType", &R::fillType, Assign(&R::fillType))
        .Value<bool>("isFill", &R::isFill, Assign(&R::isFill))
        .Value<float>("lineWidth", &R::lineWidth, Assign(&R::lineWidth))
        .Value<float>("fillPercent", &R::fillPercent, Assign(&R::fillPercent))
        .Value<std::string>("values", ListGet(&R::values), ListParse(&R::values))
        .Value<float>("angleOffset", &R::angleOffset, Assign(&R::angleOffset))
        .Value<bool>("showBackground", &R::showBackground, Assign(&R::showBackground))
        .Value<Engine::Color>("backgroundColor", &R::backgroundColor, Assign(&R::backgroundColor))
        .Value<bool>("showOutline", &R::showOutline, Assign(&R::showOutline))
        .Value<bool>("showSplitLine", &R::showSplitLine, Assign(&R::showSplitLine))
        .Value<Engine::Color>("splitLineColor", &R::splitLineColor, Assign(&R::splitLineColor))
        .Value<float>("splitLineWidth", &R::splitLineWidth, Assign(&R::splitLineWidth))
        .Value<float>("splitLineLength", &R::splitLineLength, Assign(&R::splitLineLength));
}

}  // namespace

void RegisterUIComponentFields() {
    static std::once_flag once;
    // call_once lets several callers ask for the registration: the first runs it, the others wait
    // until it is finished and then return. If the lambda throws, the flag stays unset and the
    // next call starts again from the top. Nothing inside may call RegisterUIComponentFields,
    // since entering the same flag again would deadlock.
    std::call_once(once, [] {
        using Engine::ComponentFields;
        // Any look-up registers the engine's own widgets first: ours inherit their fields.
        ComponentFields::Find("Engine.Text");

        // m_Key goes through SetStoredKey, because SetKey is the run-time path and would act on
        // the key while the template is still being filled. EditorMode and EditorText have no
        // entry here. QvnText must be defined before QvnRichText and StatefulText, which take over
        // its five fields.
        ComponentFields::Define<QvnText, Engine::Text>("Qvn.UI.QvnText")
            .Value<std::string>(
                "m_Key", [](const QvnText& c) { return c.Key(); },
                [](QvnText& c, const std::string& v) { c.SetStoredKey(v); })
            .Value<bool>(
                "m_supportRTL", [](const QvnText& c) { return c.SupportRTL(); },
                [](QvnText& c, bool v) { c.SetSupportRTL(v); })
            .Value<bool>(
                "m_autoFixLines", [](const QvnText& c) { return c.AutoFixLines(); },
                [](QvnText& c, bool v) { c.SetAutoFixLines(v); })
            .Value<bool>(
                "m_lockTextAlignment", [](const QvnText& c) { return c.LockTextAlignment(); },
                [](QvnText& c, bool v) { c.SetLockTextAlignment(v); })
            .Value<int>(
                "m_LanguageIndex", [](const QvnText& c) { return c.LanguageIndex(); },
                [](QvnText& c, int v) { c.SetLanguageIndex(v); });
        using R = QvnRichText;
        // Inheritance runs in two steps: QvnText already carries the fields of Engine::Text, and
        // the four below come on top. They are plain members, so these lambdas do the same as a
        // member pointer with Assign.
        ComponentFields::Define<R, QvnText>("Qvn.UI.QvnRichText")
            .Value<bool>(
                "WithoutUnderLine", [](const R& c) { return c.WithoutUnderLine; },
                [](R& c, bool v) { c.WithoutUnderLine = v; })
            .Value<bool>(
                "KeepColor", [](const R& c) { return c.KeepColor; }, [](R& c, bool v) { c.KeepColor = v; })
            .Value<Engine::Color>(
                "UnderLineColor", [](const R& c) { return c.UnderLineColor; },
                [](R& c, Engine::Color v) { c.UnderLineColor = v; })
            .Value<float>(
                "emojiScaleFactor", [](const R& c) { return c.emojiScaleFactor; },
                [](R& c, float v) { c.emojiScaleFactor = v; });
        ComponentFields::Define<::UI::StatefulText, QvnText>("UI.StatefulText");

        // Grey, blendType and TweenFillAmount are each called both with and without an argument,
        // so lambdas select the form. Their values pass through the image's setters; TweenTime is
        // written directly.
        ComponentFields::Define<QvnImage, Engine::Image>("Qvn.UI.QvnImage")
            .Value<float>(
                "TweenTime", [](const QvnImage& c) { return c.TweenTime; },
                [](QvnImage& c, float v) { c.TweenTime = v; })
            .Value<bool>(
                "m_Grey", [](const QvnImage& c) { return c.Grey(); }, [](QvnImage& c, bool v) { c.Grey(v); })
            .Value<int>(
                "m_BlendType", [](const QvnImage& c) { return static_cast<int>(c.blendType()); },
                [](QvnImage& c, int v) {
                    // The int is checked before it is cast to the enumeration: 0 and 1 pass, while
                    // 2 or -1 is ignored and the image keeps the blend type it had.
                    if (v == 0 || v == 1) c.blendType(static_cast<QvnImage::BlendType>(v));
                })
            .Value<bool>(
                "m_TweenFillAmount", [](const QvnImage& c) { return c.TweenFillAmount(); },
                [](QvnImage& c, bool v) { c.TweenFillAmount(v); });
        using SI = ::UI::StatefulImage;
        // Sprites are assets, not scene objects, so they come as shared pointers and are moved
        // into the setters. QvnImage has to be defined first because its fields are taken over
        // here.
        ComponentFields::Define<SI, QvnImage>("UI.StatefulImage")
            .Asset<Engine::Sprite>(
                "m_NormalSprite", [](const SI& c) { return c.normalSprite(); },
                [](SI& c, std::shared_ptr<Engine::Sprite> s) { c.normalSprite(std::move(s)); })
            .Asset<Engine::Sprite>(
                "m_DisableSprite", [](const SI& c) { return c.disableSprite(); },
                [](SI& c, std::shared_ptr<Engine::Sprite> s) { c.disableSprite(std::move(s)); });
        ComponentFields::Define<QvnRawImage, Engine::RawImage>("Qvn.UI.QvnRawImage");
        ComponentFields::Define<QvnMask, Engine::Mask>("Qvn.UI.QvnMask");

        ComponentFields::Define<QvnButton, Engine::Button>("Qvn.UI.QvnButton");
        ComponentFields::Define<QvnToggle, Engine::Toggle>("Qvn.UI.QvnToggle");
        ComponentFields::Define<QvnSlider, Engine::Slider>("Qvn.UI.QvnSlider")
            .Value<bool>(
                "Tween", [](const QvnSlider& c) { return c.Tween; },
                [](QvnSlider& c, bool v) { c.Tween = v; })
            .Value<float>(
                "TweenTime", [](const QvnSlider& c) { return c.TweenTime; },
                [](QvnSlider& c, float v) { c.TweenTime = v; });
        using I = QvnInputField;
        ComponentFields::Define<I, Engine::InputField>("Qvn.UI.QvnInputField")
            .Value<bool>(
                "SelectAllFlag", [](const I& c) { return c.SelectAllFlag; },
                [](I& c, bool v) { c.SelectAllFlag = v; })
            .Reference<Engine::ScrollRect>(
                "scrollRect", [](const I& c) { return c.scrollRect.Get(); },
                [](I& c, Engine::ScrollRect* s) { c.scrollRect = s; });
        ComponentFields::Define<QvnContentSizeFitter, Engine::ContentSizeFitter>(
            "Qvn.UI.QvnContentSizeFitter");

        using T = QvnTab;
        // Tab and group refer to each other, through m_TabGroup here and mDefaultTab below, so
        // whichever is defined first names a class that is not registered yet. The setter writes
        // only the reference; it does not add the tab to the group.
        ComponentFields::Define<T, Engine::Toggle>("Qvn.UI.QvnTab")
            .Value<std::string>(
                "TabTag", [](const T& c) { return c.TabTag; },
                [](T& c, const std::string& v) { c.TabTag = v; })
            .Reference<QvnTabGroup>(
                "m_TabGroup", [](const T& c) { return c.m_TabGroup.Get(); },
                [](T& c, QvnTabGroup* g) { c.m_TabGroup = g; });
        using G = QvnTabGroup;
        ComponentFields::Define<G, Engine::ToggleGroup>("Qvn.UI.QvnTabGroup")
            .Value<bool>(
                "isVertical", [](const G& c) { return c.isVertical; }, [](G& c, bool v) { c.isVertical = v; })
            .Reference<Engine::SceneObject>(
                "Tabs", [](const G& c) { return c.Tabs.Get(); },
                [](G& c, Engine::SceneObject* o) { c.Tabs = o; })
            .Reference<Engine::SceneObject>(
                "Pages", [](const G& c) { return c.Pages.Get(); },
                [](G& c, Engine::SceneObject* o) { c.Pages = o; })
            .Reference<QvnTab>(
                "mDefaultTab", [](const G& c) { return c.mDefaultTab.Get(); },
                [](G& c, QvnTab* t) { c.mDefaultTab = t; });

        using S = QvnScrollRect;
        ComponentFields::Define<S, Engine::ScrollRect>("Qvn.UI.QvnScrollRect")
            .Value<bool>(
                "handleDrag", [](const S& c) { return c.handleDrag; }, [](S& c, bool v) { c.handleDrag = v; })
            .Value<bool>(
                "scrollable", [](const S& c) { return c.scrollable; },
                [](S& c, bool v) { c.scrollable = v; });
        using P = QvnPageView;
        // The quoted names are what templates hold. A C++ member can be renamed without touching
        // them, but changing a quoted name, even its spelling, would leave existing templates with
        // a field that no longer matches.
        ComponentFields::Define<P>("Qvn.UI.QvnPageView")
            .Reference<Engine::RectTransform>(
                "content", [](const P& c) { return c.content.Get(); },
                [](P& c, Engine::RectTransform* r) { c.content = r; })
            .Reference<Engine::SceneObject>(
                "toggleList", [](const P& c) { return c.toggleList.Get(); },
                [](P& c, Engine::SceneObject* o) { c.toggleList = o; })
            .Value<float>(
                "sensitivity", [](const P& c) { return c.sensitivity; },
                [](P& c, float v) { c.sensitivity = v; })
            .Value<float>(
                "smooting", [](const P& c) { return c.smooting; }, [](P& c, float v) { c.smooting = v; });
        using L = QvnLoopListView;
        ComponentFields::Define<L>("Qvn.UI.QvnLoopListView")
            .Value<int>(
                "mArrangeType", [](const L& c) { return static_cast<int>(c.ArrangeType()); },
                [](L& c, int v) {
                    // The value is cast only within 0 to 3; a 4 or a -1 is ignored, so the list
                    // keeps its arrangement. An enumerator added beyond 3 needs this bound raised,
                    // or it cannot be loaded.
                    if (v >= 0 && v <= 3) c.SetArrangeType(static_cast<ListItemArrangeType>(v));
                })
            .Value<bool>(
                "mSupportScrollBar", [](const L& c) { return c.SupportScrollBar(); },
                [](L& c, bool v) { c.SetSupportScrollBar(v); })
            .Value<bool>(
                "mItemSnapEnable", [](const L& c) { return c.ItemSnapEnable(); },
                [](L& c, bool v) { c.SetItemSnapEnable(v); });

        // Unlike SetKey, which pushes to the child labels at once, SetStoredKey and SetStoredText
        // on Stored() change only the source, so loading a template touches no label. The push
        // comes with OnEnable. m_ChildrenTexts can be stored too, but Collect clears and refills
        // the list at that moment, so the stored entries last only until the component is enabled.
        ComponentFields::Define<UniformText>("Qvn.UI.UniformText")
            .Value<std::string>(
                "m_Key", [](const UniformText& c) { return c.Key(); },
                [](UniformText& c, const std::string& v) { c.Stored().SetStoredKey(v); })
            .Value<std::string>(
                "m_Text", [](const UniformText& c) { return c.Stored().StoredText(); },
                [](UniformText& c, const std::string& v) { c.Stored().SetStoredText(v); })
            .Value<int>(
                "m_LanguageIndex", [](const UniformText& c) { return c.LanguageIndex(); },
                [](UniformText& c, int v) { c.SetLanguageIndex(v); })
            .ReferenceList<Engine::Text>("m_ChildrenTexts", &UniformText::ChildrenTexts,
                                         &UniformText::SetChildrenTexts);
        ComponentFields::Define<TouchIgnore>("Qvn.UI.TouchIgnore")
            .Value<bool>(
                "isEnable", [](const TouchIgnore& c) { return c.isEnable; },
                [](TouchIgnore& c, bool v) { c.isEnable = v; });
        ComponentFields::Define<ImageIndex>("Qvn.UI.ImageIndex")
            .Value<std::string>(
                "LocalizationIndex", [](const ImageIndex& c) { return c.LocalizationIndex; },
                [](ImageIndex& c, const std::string& v) { c.LocalizationIndex = v; });

        // The helpers come last since some of their classes build on those defined above:
        // QvnSpriteRawImage on QvnRawImage, and FocusScrollRect on QvnScrollRect. A new class
        // whose parent is one of ours must likewise be defined after that parent.
        RegisterSmallWidgets();
        RegisterControls();
        RegisterInputAndText();
        RegisterListsAndScrollers();
        RegisterCharts();
    });
}

}  // namespace Qvn::UI
