#pragma once
// A layout element that makes an input field grow with its text (height line by line; width
// too unless fixedWidth) and keeps it anchored inside its scroll view. The two offsets are
// measured once (a measured 0 is measured again on the next request).

#include <memory>
#include <string>

#include "engine/Component.hpp"
#include "engine/Object.hpp"
#include "engine/UI/InputField.hpp"
#include "engine/UI/Layout.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Text.hpp"
#include "engine/UI/TextGenerator.hpp"

namespace Qvn::UI {

class QvnInputFieldScaler : public Engine::Component, public Engine::ILayoutElement {
public:
    QvnInputFieldScaler() = default;
    QvnInputFieldScaler(const QvnInputFieldScaler& other)
        : Engine::Component(other),
          fontSize(other.fontSize),
          fixedWidth(other.fixedWidth),
          keepInitWidthSize(other.keepInitWidthSize),
          priority(other.priority) {}

    int fontSize = 50;
    bool fixedWidth = true;
    bool keepInitWidthSize = true;
    Engine::Rect m_desginRect{};
    int priority = 1;

    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float MinWidth() const override { return -1; }
    float PreferredWidth() const override;
    float FlexibleWidth() const override { return -1; }
    float MinHeight() const override;
    float PreferredHeight() const override;
    float FlexibleHeight() const override { return -1; }
    int LayoutPriority() const override { return priority; }

    Engine::TextGenerationSettings GetTextGenerationSettings(Engine::Vector2 extents) const;
    Engine::TextGenerator& generatorForLayout() const;
    float offsetHeight() const;
    float offsetTextComponentLeftRingt() const;
    void OnValueChanged(const std::string& v);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    Engine::Ref<Engine::RectTransform> mScrollRectTrans;
    Engine::Ref<Engine::InputField> mInputField;
    Engine::Ref<Engine::Text> mTextComponent;
    Engine::Ref<Engine::RectTransform> mRect;
    Engine::Vector3 mInitLocalPosition{};
    Engine::Vector2 originalSize{};
    mutable float _offsetHeight = 0;
    mutable float _offsetTextComponentLeftRingt = 0;
    mutable std::unique_ptr<Engine::TextGenerator> _generatorForLayout;
    Engine::EventHandle m_listener = 0;
};

}  // namespace Qvn::UI
