#pragma once
// A text widget whose text mixes words with inline sprites and clickable links, marked up
// with square-bracket tags: [pack#name] becomes a placeholder quad for a sprite of a pack,
// [-id#name] a coloured link, and every emoji first becomes a sprite tag of pack 0. The tag
// grammar is matched by hand (linear on any text). Without a text manager above the text, no
// markup is processed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Runtime/UI/Component/RichText/QvnSpriteAsset.hpp"
#include "core/Runtime/UI/Component/Text/QvnText.hpp"
#include "engine/Event.hpp"
#include "engine/UI/EventSystem.hpp"

namespace Qvn::UI {

class QvnRichText : public QvnText, public Engine::IPointerClickHandler {
public:
    static constexpr std::string_view RegexTag = "[";
    static constexpr std::string_view EmojiStartTag = "[0#";
    static constexpr std::string_view EmojiEndTag = "]";
    static constexpr std::string_view EmojiPackID = "0";
    static constexpr int EmojiOnlyCount = 6;

    struct HrefInfo {
        int id = 0;
        int startIndex = 0;  // first visible unit of the name in the output text x 4
        int endIndex = 0;    // just after its last unit x 4
        std::string name;
        std::vector<Engine::Rect> boxes;
    };
    struct SpriteInfo {
        float width = 0;
        int startIndex = 0;
        int len = 0;
    };
    // One match of the tag grammar: offsets and lengths in the text's own units.
    struct TagMatch {
        std::size_t start = 0, length = 0;
        std::size_t nameStart = 0, nameLength = 0;
        int32_t number = 0;
    };
    static void FindTags(std::string_view text, std::vector<TagMatch>& out);
    static void FindTags(std::u16string_view text, std::vector<TagMatch>& out);

    QvnRichText() = default;
    QvnRichText(const QvnRichText& other);

    bool WithoutUnderLine = false;
    bool KeepColor = false;
    Engine::Color UnderLineColor = Engine::Color::White();
    float emojiScaleFactor = 1;
    Engine::Event<const std::string&, int> OnHrefClick;

    bool EmojiOnly() const { return m_EmojiOnly; }
    // The output text.
    const std::string& GetText() const override;
    void SetText(std::string value) override;
    const std::string& InputText() const { return m_BaseText; }
    using Engine::Graphic::Rebuild;
    void Rebuild();
    void SetVerticesDirty() override;

    std::string GetOutputText(std::string_view inputText);
    std::string GetVisibleRichTextRightToLeftInRect(std::string_view inputText, Engine::Rect rect);
    QvnTextManager* GetTextManagerIfNeeded();
    void SetTextManager(QvnTextManager* manager) { m_InlineManager = manager; }

    // Scales the quad height of each record by emojiScaleFactor (the bottom edge stays).
    void PostProcessSpriteInfo(std::vector<SpriteTagInfo>& spriteTags) const;
    // Reports the link under the pointer (at most one per click).
    void OnPointerClick(Engine::PointerEventData& e) override;
    // Character index -> quad index of the last mesh.
    const std::vector<int>& CharacterPos() const { return m_CharacterPos; }

    const std::vector<HrefInfo>& Hrefs() const { return m_ListHrefInfos; }
    const std::vector<SpriteTagInfo>& SpriteTags() const { return m_SpriteInfo; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void OnPopulateMesh(Engine::VertexHelper& vh) override;

private:
    static const SpriteInforGroup* Group(int pack, std::string_view name);
    void DealSpriteTagInfo(Engine::VertexHelper& toFill);
    void DealHrefInfo(Engine::VertexHelper& toFill);
    void DrawHrefUnderline(Engine::VertexHelper& toFill);
    void UpdateDrawSprite();

    std::vector<int> m_CharacterPos;
    std::vector<Engine::UICharInfo> m_Characters;
    std::vector<int> m_LastRenderIndices;

    bool m_EmojiOnly = false;
    Engine::Ref<QvnTextManager> m_InlineManager;
    std::vector<SpriteTagInfo> m_SpriteInfo;
    std::vector<HrefInfo> m_ListHrefInfos;
    std::string m_TextBuilder;
    mutable std::string _text;
    mutable std::string m_BaseText;
    Engine::Vector3 m_OriginalPos{}, m_OriginalScale{};
    Engine::Quaternion m_OriginalRotation{0, 0, 0, 0};
};

}  // namespace Qvn::UI
