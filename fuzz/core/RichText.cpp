// Rich text on arbitrary text with a populated pack registry: the output text (emoji tagging,
// links, sprites), the mesh stage (quads, sprite corners, link boxes, underlines, the hand-over
// to the pack graphic) and the visible tail at a width from the first byte. Nothing may crash;
// every link and sprite record points inside the output text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Runtime/UI/Component/RichText/QvnRichText.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/Utf16.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/Mesh.hpp"
#include "engine/UI/RectTransform.hpp"
#include "fuzz/FuzzSupport.hpp"

namespace {

struct Probe : Qvn::UI::QvnRichText {
    using QvnRichText::OnPopulateMesh;
};

struct Scene {
    Engine::Loop loop;
    std::shared_ptr<Engine::SceneObject> root = Engine::SceneObject::Create("window");
    Probe* text = nullptr;
    Scene() {
        root->SetActive(false);
        root->AddComponent<Engine::RectTransform>();
        root->AddComponent<Engine::Canvas>();
        auto* manager = root->AddComponent<Qvn::UI::QvnTextManager>();
        for (int id : {0, 1, 2}) {
            auto pack = std::make_shared<Qvn::UI::QvnSpriteAsset>();
            pack->id = id;
            for (const char* tag : {"1F600", "2764_FE0F", "a", "b", "star"}) {
                Qvn::UI::SpriteInforGroup g;
                g.Tag = tag;
                g.Width = 1.5f;
                g.ListSpriteInfor.push_back({1, tag, {}, {}, nullptr, tag, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}});
                pack->listSpriteGroup.push_back(g);
            }
            auto* g = Engine::SceneObject::Create("p", root.get())->AddComponent<Qvn::UI::QvnSpriteGraphic>();
            g->MQvnSpriteAsset = pack;
            manager->m_spriteGraphics.emplace_back(g);
        }
        auto label = Engine::SceneObject::Create("t", root.get());
        label->AddComponent<Engine::RectTransform>()->SetSizeDelta({120, 60});
        text = label->AddComponent<Probe>();
        text->SetFont(std::make_shared<Engine::FixedFont>());
        text->SetFontSize(10);
        root->SetActive(true);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (FuzzSupport::QuietLog(), true);
    (void)quiet;
    // Never destroyed: the engine's statics may be gone when exit handlers run.
    static Scene* scene = new Scene;
    if (size == 0 || size > 4096) return 0;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    Probe* text = scene->text;
    text->KeepColor = data[0] & 1;
    text->WithoutUnderLine = data[0] & 2;
    text->SetText(input);
    Engine::VertexHelper vh;
    text->OnPopulateMesh(vh);
    const auto units = static_cast<int>(Engine::Utf16::Length(text->GetText()));
    for (const auto& h : text->Hrefs())
        if (h.startIndex < 0 || h.startIndex > h.endIndex || h.endIndex / 4 > units) __builtin_trap();
    for (const auto& s : text->SpriteTags())
        if (s.index < 0 || s.index / 4 > units) __builtin_trap();
    const std::string tail =
        text->GetVisibleRichTextRightToLeftInRect(input, {0, 0, static_cast<float>(data[0] % 200), 40});
    if (tail.size() > input.size() * 3 + 3) __builtin_trap();
    return 0;
}
