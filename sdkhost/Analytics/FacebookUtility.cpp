/*
 * Chooses which configured app the social-network SDK runs as, then starts the SDK or, if it
 * already runs, just calls back.
 */
#include "sdkhost/Analytics/FacebookUtility.hpp"

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Utils/AndroidUtility.hpp"
#include "engine/Analytics/VendorSdks.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/Text/Format.hpp"
#include "sdkhost/Analytics/VendorPlatform.hpp"

namespace Qvn {

void FacebookUtility::InitFacebook(std::function<void()> onInit) {
    if (Engine::SystemInfo::Platform() == VendorPlatform::kAndroid) {
        int index = 0;
        try {
            index = Android::AndroidUtility::GetIntFromMetaData("facebookAppIndex");
        } catch (const std::exception&) {
            index = 0;  // no meta-data: the configured default stays
        }
        // Zero means the default app, whether written in the meta-data or left by the failed read.
        // The choice comes before Init below, so the SDK starts with the selected app.
        if (index > 0) TrySetSelectedAppIndex(index);
    }
    if (!Engine::Vendor::SocialSdk::IsInitialized())
        Engine::Vendor::SocialSdk::Init(std::move(onInit));
    else if (onInit)
        onInit();
}

// Only the upper bound is tested; InitFacebook passes positive values. With three configured apps,
// 2 is accepted, while 3 logs the range [0, 3) and keeps the current selection.
void FacebookUtility::TrySetSelectedAppIndex(int index) {
    const int count = static_cast<int>(Engine::Vendor::SocialSdk::AppIds().size());
    if (index < count) {
        QVN_D_LOG(Engine::Format("Set facebook app index: {0}", index));
        Engine::Vendor::SocialSdk::SetSelectedAppIndex(index);
        return;
    }
    D::Error(Engine::Format(
        "Invalid facebook app index: {0}, it should be [0, {1}), now use the default value: {2}", index,
        count, Engine::Vendor::SocialSdk::SelectedAppIndex()));
}

}  // namespace Qvn
