#pragma once
// The framework's text meshes (in the world and on a canvas): an Arabic text is shaped and
// reordered when it is set, and the last input and output are kept so that setting the same
// text again does not fix it again. Other texts are stored as they are.

#include <string>

#include "engine/UI/TextMesh.hpp"

namespace Qvn::UI {

// The shaping cache shared by both kinds.
class MeshTextShaping {
public:
    // What to store for t.
    std::string Shape(std::string t);
    const std::string& CachedInputText() const { return m_cachedInputText; }
    const std::string& CachedOutputText() const { return m_cachedOutputText; }

private:
    std::string m_cachedInputText;
    std::string m_cachedOutputText;
};

class QvnMeshText : public Engine::TextMesh, public MeshTextShaping {
public:
    void SetText(std::string value) override { Engine::TextMesh::SetText(Shape(std::move(value))); }
};

class QvnMeshTextUI : public Engine::TextMeshUGUI, public MeshTextShaping {
public:
    void SetText(std::string value) override { Engine::TextMeshUGUI::SetText(Shape(std::move(value))); }
};

}  // namespace Qvn::UI
