// The text effects on arbitrary text: tag pairing (pairs in order and inside the text),
// truncation at a width from the first byte (a cut answer is never longer than the text and
// its closing tag), the pixel trim, and a typewriter revealing the text over a few frames.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "core/Runtime/UI/Component/Text/QvnText.hpp"
#include "core/Runtime/UI/Component/TextEffect/UITypeWriterEffect.hpp"
#include "core/Runtime/UI/Helper/UIHelper.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/Utf16.hpp"
#include "fuzz/FuzzSupport.hpp"

using Qvn::UI::TagPairs;
using Qvn::UI::UIHelper;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (FuzzSupport::QuietLog(), true);
    (void)quiet;
    // Kept for the life of the process and never destroyed: the engine's own statics may be
    // gone by the time exit handlers would run.
    static auto* loop = new Engine::Loop;
    static bool runner = (Qvn::RoutineMgr::CreateRunner(), true);
    (void)runner;
    static auto* object = new std::shared_ptr<Engine::SceneObject>([] {
        auto o = Engine::SceneObject::Create("label");
        o->AddComponent<Qvn::UI::QvnText>()->SetFont(std::make_shared<Engine::FixedFont>());
        return o;
    }());
    if (size == 0 || size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::u16string units = Engine::Utf16::FromUtf8(text);

    std::vector<Qvn::UI::TagNodes> nodes;
    TagPairs::ParseTagPositions(units, nodes);
    int last = -1;
    for (const auto& n : nodes) {
        if (n.startTagPosition.x <= last || n.startTagPosition.y > static_cast<int>(units.size()))
            __builtin_trap();
        last = std::max(n.startTagPosition.y, n.endTagPosition.y) - 1;
        if (n.endTagPosition.y > static_cast<int>(units.size())) __builtin_trap();
    }

    std::string ret;
    const int width = data[0] % 64;
    if (UIHelper::TruncateStringWithLength(text, width, ret) && Engine::Utf16::Length(ret) > units.size() * 2)
        __builtin_trap();
    auto* label = (*object)->GetComponent<Qvn::UI::QvnText>();
    const std::string trimmed = UIHelper::StripText(label, text, data[0]);
    if (Engine::Utf16::Length(trimmed) > units.size()) __builtin_trap();

    Qvn::UI::UITypeWriterEffect effect(label);
    effect.wordsPerSeconds = 1 + data[0];
    effect.Play(text);
    for (int i = 0; i < 4 && effect.isPlaying(); ++i) loop->Step(0.05);
    effect.SkipToEnd();
    return 0;
}
