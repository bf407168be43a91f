#pragma once
// The vocabulary every window declares: its panel type, the canvas sorting orders, the
// message-box button kinds, and the input-mask behaviour per panel type.

#include <cstdint>

namespace Qvn::UI {

enum class EPopPanelType : std::int32_t {
    Other = 0,
    FullScreen = 1,
    PopUp = 2,
    Bubble = 3,
    Mask = 4,
    Exclusive = 5,
    AllMask = 6,
    PopUpMaskExclusive = 7,
    PopupNoMask = 8,
    CanDragBlockClick = 9,
    AllMaskWithoutBlur = 10,
    AllMaskWithoutBlurWithEvent = 11,
};

// Canvas sorting orders: a window's canvas is drawn above canvases with smaller values.
enum class ESortingOrder : std::int32_t {
    Auto = 0,  // the window manager's order counter, from 100
    BlurBackground = 1,
    HUDMain = 2,
    SceneUi = 10,
    Base = 10,
    BasePlus1 = 20,
    BasePlus2 = 30,
    CommonTopUi = 10010,
    GuideMaskLayer = 10011,
    FightPause = 11010,
    SceneLoading = 20010,
    GlobalMsgBox = 20020,
    SkillTips = 20030,
    FloatTips = 20040,
    FightMonsterTips = 20050,
    TouchLayer = 30010,
    MaxOrder = 32767,
    Map = -1,
    MapMinus1 = -10,
    MapMinus2 = -20,
    MapHalo = -100,
};

enum class MsgBoxType : std::int32_t {
    NoneButton = 0,
    OneButton = 1,
    TwoButton = 2,
    NoneButtonWithoutClose = 10,
    OneButtonWithoutClose = 11,
    TwoButtonWithoutClose = 12,
};

// How a window's input mask treats clicks and drags, and whether it blocks camera zoom.
class UIOperationMode {
public:
    UIOperationMode(bool inBlockClick, bool inBlockDrag, bool inClickClose, bool inDragClose,
                    bool inBlockCameraZoom)
        : blockClick(inBlockClick),
          blockDrag(inBlockDrag),
          clickClose(inClickClose),
          dragClose(inDragClose),
          blockCameraZoom(inBlockCameraZoom) {}

    bool blockClick;
    bool blockDrag;
    bool clickClose;
    bool dragClose;
    bool blockCameraZoom;
};

// The rules derived from a panel type (values outside the enumeration included).
class UIPanelRules {
public:
    // The mode of the type; nullptr for Other, PopupNoMask and values outside the table.
    static const UIOperationMode* GetUIRespCfg(EPopPanelType popType);
    static bool NeedBackgroundBlur(EPopPanelType panelType);
    static bool NeedBackGroundBlurWithoutBg(EPopPanelType panelType);
    static bool IsNeedBlockZoom(EPopPanelType popType);
    static bool IsFullScreen(EPopPanelType panelType);
    static bool IsNeedAddUIMask(EPopPanelType popType);
};

}  // namespace Qvn::UI
