/*
 * Reads screen pixels into one texture shared by both captures. CaptureScreen creates that texture
 * and shows it on the raw image, so it has to run before CaptureScreenUI, which reads into the
 * same texture, encodes it as JPEG and writes the file. OnDestroy ends the texture's life.
 */
#include "core/Runtime/UI/Component/Keyboard/UICapture.hpp"

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/UI/Component/Image/QvnImage.hpp"
#include "engine/Application.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "engine/UI/Screen.hpp"

namespace Qvn::UI {

void UICapture::CaptureScreen(Engine::Rect rect) {
    // The first rect fixes the texture's size and the image is looked up just then; later calls
    // reuse both.
    if (!m_Texture2D) {
        m_TargetImage = GetSceneObject()->GetComponent<QvnRawImage>();
        const auto w = static_cast<int32_t>(rect.width), h = static_cast<int32_t>(rect.height);
        // RGB565 takes two bytes per pixel, so 100 by 50 needs 10000 bytes. Negative sizes count
        // as 0, and the product is computed as size_t to avoid int overflow.
        std::vector<std::uint8_t> blank(static_cast<std::size_t>(std::max(w, 0)) * std::max(h, 0) * 2, 0);
        m_Texture2D = std::make_shared<Engine::Texture2D>("UICapture", w, h, "RGB565", std::move(blank));
    }
    m_Texture2D->ReadPixels(rect, 0, 0);
    m_Texture2D->Apply();
    if (QvnRawImage* image = m_TargetImage.Get()) image->SetTexture(m_Texture2D);
}

std::vector<std::uint8_t> UICapture::CaptureScreenUI(Engine::Rect rect, std::string& fileName) {
    fileName.clear();
    if (!m_Texture2D) {
        D::Error("[UICapture] CaptureScreenUI needs a CaptureScreen first");
        return {};
    }
    // The rect's x and y serve as margins on both sides and its width and height are not used: on
    // a screen 1080 wide, x = 40 gives a width of 1000.
    const Engine::Rect area{rect.x, rect.y, static_cast<float>(Engine::Screen::Width()) - 2 * rect.x,
                            static_cast<float>(Engine::Screen::Height()) - 2 * rect.y};
    m_Texture2D->ReadPixels(area, 0, 0);
    m_Texture2D->Apply();
    const Engine::PixelImage* pixels = m_Texture2D->Pixels();
    std::string error;
    std::vector<std::uint8_t> bytes =
        pixels ? Engine::ImageCodec::EncodeJpeg(*pixels, Engine::ImageCodec::kDefaultJpegQuality, &error)
               : std::vector<std::uint8_t>{};
    // Missing pixels and a failed encoding both end here, with fileName still empty.
    if (bytes.empty()) {
        D::Error("[UICapture] JPEG encoding failed: " + error);
        return {};
    }
    const std::string path = Engine::Application::PersistentDataPath() + "/ScreenShot.jpg";
    const std::string failure = Engine::WriteFileAtomic(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // A failed write is logged and does not change the result: the path and the bytes are returned
    // either way.
    if (!failure.empty()) D::Error("[UICapture] " + path + ": " + failure);
    fileName = path;
    return bytes;
}

void UICapture::OnDestroy() {
    // Destroyed explicitly because others may hold a copy of the shared pointer, and dropping this
    // one would not end the texture.
    if (m_Texture2D) m_Texture2D->Destroy();
    m_Texture2D.reset();
}

}  // namespace Qvn::UI
