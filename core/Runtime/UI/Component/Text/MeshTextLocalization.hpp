#pragma once
// Fills the text mesh on its object from a localization key or a literal text. Text and Key
// set before the component is first enabled are kept and shown once it is enabled.

#include <string>
#include <string_view>

#include "core/Runtime/UI/Component/Text/LocalizedText.hpp"
#include "engine/Component.hpp"
#include "engine/Object.hpp"
#include "engine/UI/TextMesh.hpp"

namespace Qvn::UI {

class MeshTextLocalization : public Engine::Component {
public:
    const std::string& Key() const { return m_source.Key(); }
    // Shows the key's text in the current language as a literal (the key is not kept).
    void SetKey(std::string key);
    std::string Text() { return m_source.Text(); }
    void SetText(std::string value);
    int LanguageIndex() const { return m_source.LanguageIndex(); }
    void SetLanguageIndex(int value) { m_source.SetLanguageIndex(value); }

    static std::string Escape(std::string_view text);

    // The template's fields "m_Key" and "m_Text": stored as they are, so that a key from
    // the template stays a key.
    LocalizedText& Stored() { return m_source; }
    const LocalizedText& Stored() const { return m_source; }

protected:
    void OnEnable() override;

private:
    void Refresh();
    Engine::TextMeshBase* Target() const;

    LocalizedText m_source;
    Engine::Ref<Engine::Component> m_MeshText;
};

}  // namespace Qvn::UI
