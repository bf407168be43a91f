// The rules derived from a window's panel type, over every value and one outside.
#include <gtest/gtest.h>

#include "core/Runtime/UI/Window/UIPanelTypes.hpp"

namespace {

using Qvn::UI::EPopPanelType;
using Qvn::UI::UIPanelRules;

// In these rows zoom is blocked for exactly the full-screen types plus type 2, blur appears only
// on full-screen types, and type 11 alone is blurred without picture while still counting as
// blurred. Only 0 and 8 go without the input mask. The rows are written by hand, so a new type is
// not checked until it gets one.
TEST(UIPanelRulesTest, DerivedTableOverZeroToTwelve) {
    // F full screen, B blur, W blur without picture, M input mask, Z blocks camera zoom.
    struct Row {
        int type;
        bool f, b, w, m, z;
    } rows[] = {
        {0, true, true, false, false, true},    {1, true, false, false, true, true},
        {2, false, false, false, true, true},   {3, false, false, false, true, false},
        {4, true, true, false, true, true},     {5, true, true, false, true, true},
        {6, true, true, false, true, true},     {7, false, false, false, true, false},
        {8, false, false, false, false, false}, {9, false, false, false, true, false},
        {10, true, false, false, true, true},   {11, true, true, true, true, true},
        {12, true, true, false, true, true},
    };
    for (const auto& r : rows) {
        const auto t = static_cast<EPopPanelType>(r.type);
        // EXPECT lets the other columns and rows run on after a mismatch, and the streamed type
        // number names the row.
        EXPECT_EQ(UIPanelRules::IsFullScreen(t), r.f) << r.type;
        EXPECT_EQ(UIPanelRules::NeedBackgroundBlur(t), r.b) << r.type;
        EXPECT_EQ(UIPanelRules::NeedBackGroundBlurWithoutBg(t), r.w) << r.type;
        EXPECT_EQ(UIPanelRules::IsNeedAddUIMask(t), r.m) << r.type;
        EXPECT_EQ(UIPanelRules::IsNeedBlockZoom(t), r.z) << r.type;
    }
}

// Types 0, 8, 12 and -1 must yield a null mode, so their rows omit the flags, which aggregate
// initialisation sets to false. Where a mode exists, its zoom flag equals column Z of the table
// above; 0 and 12 block zoom there yet have no mode here.
TEST(UIPanelRulesTest, OperationModes) {
    struct Row {
        int type;
        bool present;
        bool blockClick, blockDrag, clickClose, dragClose, blockCameraZoom;
    } rows[] = {
        {0, false},
        {1, true, true, true, false, false, true},
        {2, true, true, true, true, true, true},
        {3, true, false, false, true, false, false},
        {4, true, true, true, false, false, true},
        {5, true, true, false, true, false, true},
        {6, true, true, true, false, false, true},
        {7, true, true, true, true, false, false},
        {8, false},
        {9, true, true, false, true, false, false},
        {10, true, true, true, false, false, true},
        {11, true, true, true, false, false, true},
        {12, false},
        {-1, false},
    };
    for (const auto& r : rows) {
        const auto* mode = UIPanelRules::GetUIRespCfg(static_cast<EPopPanelType>(r.type));
        // A wrong presence ends the whole test here, while an expected null, as for type 8, passes
        // and moves on before the pointer is read.
        ASSERT_EQ(mode != nullptr, r.present) << r.type;
        if (!mode) continue;
        EXPECT_EQ(mode->blockClick, r.blockClick) << r.type;
        EXPECT_EQ(mode->blockDrag, r.blockDrag) << r.type;
        EXPECT_EQ(mode->clickClose, r.clickClose) << r.type;
        EXPECT_EQ(mode->dragClose, r.dragClose) << r.type;
        EXPECT_EQ(mode->blockCameraZoom, r.blockCameraZoom) << r.type;
    }
}

}  // namespace
