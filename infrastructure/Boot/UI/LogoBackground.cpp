/*
 * Fits a background to the running edition. On start it switches the configured objects for the
 * domestic edition, hides the logo for two particular editions, and then loads the picture whose
 * path is built from the edition's id. If the picture cannot be loaded, the background stays as
 * adapted so far.
 */
#include "infrastructure/Boot/UI/LogoBackground.hpp"

#include <algorithm>
#include <cctype>

#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/Boot/UI/LogoLoading.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"

namespace Qvn::UI {

namespace {

void SetListActive(const std::vector<Engine::Ref<Engine::SceneObject>>& objects, bool active) {
    for (const auto& object : objects)
        if (auto* o = object.Get()) o->SetActive(active);
}

}  // namespace

bool LogoBackground::IsChannelOfQF() {
    const std::string id = AppInfos::GameID();
    return id == "j4" || id == "j9";
}

std::string LogoBackground::GetBackgroundTemplatePath() {
    std::string edition = "Common";
    if (IsChannelOfQF()) {
        edition = AppInfos::GameID();
        // The id is upper-cased for the file name: "j4" gives "BackgroundJ4" plus the extension,
        // and other editions share "BackgroundCommon".
        std::transform(edition.begin(), edition.end(), edition.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    }
    return LogoLoading::LogoLoadingRoot() + "/" + "Background" + edition + LogoLoading::kTemplateExtension;
}

void LogoBackground::Start() {
    Engine::SceneObject* self = GetSceneObject();
    if (!self) return;
    // Outside the domestic edition neither list is touched, so those objects keep the state the
    // template gave them.
    if (AppInfos::IsDomesticEdition) {
        SetListActive(m_DomesticActiveObjects, true);
        SetListActive(m_DomesticDeActiveObjects, false);
    }
    if (IsChannelOfQF())
        if (auto* logo = self->FindChild("Logo")) logo->SetActive(false);
    auto picture = ResourceMgr::LoadSceneObject(GetBackgroundTemplatePath());
    if (!Engine::IsAlive(picture)) return;
    picture->SetParent(self, false);
    picture->SetAsFirstSibling();
}

}  // namespace Qvn::UI
