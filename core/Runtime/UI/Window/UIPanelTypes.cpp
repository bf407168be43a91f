/*
 * Turns a window's panel type into yes-or-no rules on input, blur, camera zoom, full-screen status
 * and masking. One table holds the input modes, and the other functions are switches, comparisons
 * or a mix of both. They keep no changing state, so they can be called in whatever order.
 */
#include "core/Runtime/UI/Window/UIPanelTypes.hpp"

#include <unordered_map>

namespace Qvn::UI {

namespace {

// The flags follow the UIOperationMode constructor: block click, block drag, click closes, drag
// closes, block zoom. Types 0 and 8 have no row.
const std::unordered_map<std::int32_t, UIOperationMode>& Modes() {
    static const std::unordered_map<std::int32_t, UIOperationMode> modes{
        {1, {true, true, false, false, true}},    // FullScreen
        {2, {true, true, true, true, true}},      // PopUp
        {3, {false, false, true, false, false}},  // Bubble
        {4, {true, true, false, false, true}},    // Mask
        {5, {true, false, true, false, true}},    // Exclusive
        {6, {true, true, false, false, true}},    // AllMask
        {7, {true, true, true, false, false}},    // PopUpMaskExclusive
        {9, {true, false, true, false, false}},   // CanDragBlockClick
        {10, {true, true, false, false, true}},   // AllMaskWithoutBlur
        {11, {true, true, false, false, true}},   // AllMaskWithoutBlurWithEvent
    };
    return modes;
}

}  // namespace

const UIOperationMode* UIPanelRules::GetUIRespCfg(EPopPanelType popType) {
    const auto& modes = Modes();
    auto it = modes.find(static_cast<std::int32_t>(popType));
    return it == modes.end() ? nullptr : &it->second;
}

// Types 0, 4, 5, 6 and 11 and unknown numbers fall to the default and blur.
bool UIPanelRules::NeedBackgroundBlur(EPopPanelType panelType) {
    switch (static_cast<std::int32_t>(panelType)) {
        case 1:
        case 2:
        case 3:
        case 7:
        case 8:
        case 9:
        case 10:
            return false;
        default:
            return true;
    }
}

bool UIPanelRules::NeedBackGroundBlurWithoutBg(EPopPanelType panelType) {
    return panelType == EPopPanelType::AllMaskWithoutBlurWithEvent;
}

// PopUp (2) needs no blur but its table row blocks zoom, giving true; PopupNoMask (8) has neither
// blur nor row, giving false.
bool UIPanelRules::IsNeedBlockZoom(EPopPanelType popType) {
    if (NeedBackgroundBlur(popType)) return true;
    const UIOperationMode* mode = GetUIRespCfg(popType);
    return mode && mode->blockCameraZoom;
}

// Other and unknown numbers count as full screen.
bool UIPanelRules::IsFullScreen(EPopPanelType panelType) {
    switch (panelType) {
        case EPopPanelType::PopUp:
        case EPopPanelType::PopupNoMask:
        case EPopPanelType::Bubble:
        case EPopPanelType::PopUpMaskExclusive:
        case EPopPanelType::CanDragBlockClick:
            return false;
        default:
            return true;
    }
}

bool UIPanelRules::IsNeedAddUIMask(EPopPanelType popType) {
    return popType != EPopPanelType::Other && popType != EPopPanelType::PopupNoMask;
}

}  // namespace Qvn::UI
