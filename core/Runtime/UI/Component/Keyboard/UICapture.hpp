#pragma once
// Copies a rect of the rendered screen into a texture shown by the raw image on its object,
// and saves a screen shot as "ScreenShot.jpg" in the app's data folder (written to a
// temporary file and renamed). The texture is made at the first capture and destroyed with
// the component.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Object.hpp"

namespace Qvn::UI {

class QvnRawImage;

class UICapture : public Engine::Component {
public:
    UICapture() = default;
    UICapture(const UICapture& other) : Engine::Component(other) {}

    void CaptureScreen(Engine::Rect rect);
    // The JPEG bytes and the file's full path; before any CaptureScreen an error line, no
    // bytes and an empty name.
    std::vector<std::uint8_t> CaptureScreenUI(Engine::Rect rect, std::string& fileName);
    const std::shared_ptr<Engine::Texture2D>& Texture() const { return m_Texture2D; }

protected:
    void OnDestroy() override;

private:
    Engine::Ref<QvnRawImage> m_TargetImage;
    std::shared_ptr<Engine::Texture2D> m_Texture2D;
};

}  // namespace Qvn::UI
