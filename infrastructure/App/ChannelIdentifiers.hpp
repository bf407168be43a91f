/*
 * Holds the channel names as compile-time C strings, with no state or logic.
 */
#pragma once
// The names of the distribution channels a build may be published through.

namespace Qvn {

struct ChannelIdentifiers {
    static constexpr const char* Main = "main";
    static constexpr const char* Huawei = "huawei";
    // The text may differ from the constant's name, as here, so compare channels by value.
    static constexpr const char* XiaoMi = "mi";
    static constexpr const char* Oppo = "oppo";
    static constexpr const char* NineGame = "ninegame";
    static constexpr const char* TapTap = "taptap";
    static constexpr const char* TouTiao = "toutiao";
    static constexpr const char* HaoYou = "hykb";
    static constexpr const char* GooglePlay = "gplay";
    static constexpr const char* Flexion = "flexion";
    static constexpr const char* Emulator = "emulator";
    static constexpr const char* Catappult = "catappult";
    static constexpr const char* AppStore = "appstore";
    // Starts with AppStore's text, so a prefix test for "appstore" would match both.
    static constexpr const char* AppStoreRussia = "appstore-russia";
};

}  // namespace Qvn
