#include "infrastructure/Boot/UI/LogoBackground.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "core/Runtime/Scene/SceneObjectExtensions.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/Boot/UI/LogoLoading.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"

namespace Qvn::UI {

namespace {

void SetListActive(Engine::SceneObject* self, std::string_view paths, bool active) {
    std::size_t start = 0;
    while (start <= paths.size()) {
        const std::size_t end = std::min(paths.find(';', start), paths.size());
        const std::string_view path = paths.substr(start, end - start);
        if (!path.empty())
            if (auto* object = SceneObjectExtensions::FindByFullPath(self, path)) object->SetActive(active);
        start = end + 1;
    }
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
        std::transform(edition.begin(), edition.end(), edition.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    }
    return LogoLoading::LogoLoadingRoot() + "/" + "Background" + edition + LogoLoading::kTemplateExtension;
}

void LogoBackground::Start() {
    Engine::SceneObject* self = GetSceneObject();
    if (!self) return;
    if (AppInfos::IsDomesticEdition) {
        SetListActive(self, m_DomesticActiveObjects, true);
        SetListActive(self, m_DomesticDeActiveObjects, false);
    }
    if (IsChannelOfQF())
        if (auto* logo = self->FindChild("Logo")) logo->SetActive(false);
    auto picture = ResourceMgr::LoadSceneObject(GetBackgroundTemplatePath());
    if (!Engine::IsAlive(picture)) return;
    picture->SetParent(self, false);
    picture->SetAsFirstSibling();
}

}  // namespace Qvn::UI
