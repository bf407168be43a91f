#pragma once
// The software renderer of the headless UI: draws canvases and mesh renderers into pixel
// images, and the blits and command lists that post effects use.
//
// The screen: cameras by depth (each clears to its background colour unless its clear flags
// say depth or nothing, then draws the camera and world canvases it shows and the mesh
// renderers on its culling mask), then overlay canvases by sorting order. Within a canvas,
// graphics draw in hierarchy order; a nested canvas that overrides sorting draws as its own
// canvas at its sorting order. A graphic's colour is vertex colour x texture (bilinear) x
// the canvas renderer's colour and inherited alpha x the material's "_Color", blended over
// what is there (source alpha, one minus source alpha; alpha accumulates the same way).
// Maskable graphics are clipped to the rects of the rect masks above and to the pixels the
// graphics of the masks above cover. A material whose shader has a registered draw rule is
// drawn through it. The screen image shows the UI as of the last UI stage: it is drawn when
// first read after a stage, so at most once per frame.

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Object.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "engine/UI/Material.hpp"
#include "engine/UI/Mesh.hpp"

namespace Engine {

class Camera;
class RenderTexture;
class Texture2D;

class MeshFilter : public Component {
public:
    MeshFilter() = default;
    MeshFilter(const MeshFilter& other) = default;
    const std::shared_ptr<Mesh>& SharedMesh() const { return m_mesh; }
    void SetSharedMesh(std::shared_ptr<Mesh> m) { m_mesh = std::move(m); }

private:
    std::shared_ptr<Mesh> m_mesh;
};

class MeshRenderer : public Component {
public:
    MeshRenderer() = default;
    MeshRenderer(const MeshRenderer& other) = default;
    const std::shared_ptr<Material>& SharedMaterial() const { return m_material; }
    void SetSharedMaterial(std::shared_ptr<Material> m) { m_material = std::move(m); }
    // The renderer's own copy of its material, made on first use.
    const std::shared_ptr<Material>& GetMaterial();
    void SetMaterial(std::shared_ptr<Material> m) {
        m_material = std::move(m);
        m_ownMaterial = true;
    }
    int SortingOrder() const { return m_sortingOrder; }
    void SetSortingOrder(int v) { m_sortingOrder = v; }
    // Overrides of material values for this renderer only.
    void GetPropertyBlock(MaterialPropertyBlock& block) const { block = m_block; }
    void SetPropertyBlock(const MaterialPropertyBlock& block) { m_block = block; }
    bool HasPropertyBlock() const { return !m_block.IsEmpty(); }
    // Seen by some camera; the host or a test sets it (nothing culls here). True by default.
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }

private:
    std::shared_ptr<Material> m_material;
    bool m_ownMaterial = false;
    bool m_visible = true;
    int m_sortingOrder = 0;
    MaterialPropertyBlock m_block;
};

class UIRenderer {
public:
    // Colour of one fragment: the texture sample, the interpolated vertex colour (canvas
    // renderer colour and alpha included) and the material.
    using DrawRule = std::function<Color(Color texel, Color vertex, const Material& material)>;
    // A blit pass: fills dst from src.
    using BlitRule = std::function<void(const PixelImage& src, PixelImage& dst, const Material& material)>;

    static void RegisterDrawRule(std::string shader, DrawRule rule);
    // pass -1 registers the rule for every pass.
    static void RegisterBlitRule(std::string shader, int pass, BlitRule rule);
    static void ClearRules();

    // The screen as of the last UI stage, drawn on the first read after it; in a frame that
    // the render-frame interval skips (RenderSettings), the last drawn picture.
    static const PixelImage& ScreenImage();
    // Draws the screen now, whatever was drawn this frame, after the rebuilds pending since
    // the last UI stage (they run as a stage).
    static const PixelImage& RenderScreenNow();
    // Screen draws so far (tests: at most one per frame).
    static long long ScreenDrawCount();
    // What one camera shows, drawn into `target` (cleared as the camera says).
    static void RenderCamera(const Camera& camera, PixelImage& target);

    // The pixels of a texture object (Texture2D or RenderTexture); nullptr for others.
    static const PixelImage* PixelsOf(const Object* texture);
    // Fills dst from src through the material's pass: a registered blit rule, else a
    // bilinear copy (scaled to dst), tinted by the material's "_Color" when it has one.
    static void Blit(const PixelImage& src, PixelImage& dst, const Material* material, int pass);
};

class Graphics {
public:
    // src: a texture object, or nullptr for the screen image. dst: nullptr writes the screen
    // image (as drawn this frame).
    static void Blit(const Object* src, RenderTexture* dst, const Material* material = nullptr,
                     int pass = -1);
    static void Blit(const Object* src, RenderTexture* dst, const Material& material, int pass = -1) {
        Blit(src, dst, &material, pass);
    }

    // One instanced mesh draw. Headless: the draw is kept in a journal (what, with which
    // material, transforms and per-draw values) that tests and tools read.
    struct InstancedDraw {
        std::shared_ptr<Mesh> mesh;
        int submesh = 0;
        std::shared_ptr<Material> material;
        std::vector<Matrix4x4> matrices;
        MaterialPropertyBlock properties;
        long long frame = 0;
    };
    // count instances (at most matrices.size()); refused (false) without mesh or material.
    static bool DrawMeshInstanced(const std::shared_ptr<Mesh>& mesh, int submesh,
                                  const std::shared_ptr<Material>& material,
                                  const std::vector<Matrix4x4>& matrices, int count,
                                  const MaterialPropertyBlock* properties = nullptr);
    static const std::vector<InstancedDraw>& InstancedDraws();
    static void ClearInstancedDraws();
};

enum class BuiltinRenderTextureType { CurrentActive = 1, CameraTarget = 2 };

// Where a command reads or writes: a built-in target, a temporary by id, or a texture.
struct RenderTargetIdentifier {
    std::variant<BuiltinRenderTextureType, int, std::shared_ptr<RenderTexture>> target;
    RenderTargetIdentifier(BuiltinRenderTextureType t) : target(t) {}                   // NOLINT
    RenderTargetIdentifier(int temporaryId) : target(temporaryId) {}                    // NOLINT
    RenderTargetIdentifier(std::shared_ptr<RenderTexture> t) : target(std::move(t)) {}  // NOLINT
};

// A recorded list of render commands, run by Execute (or Graphics' ExecuteCommandBuffer).
class CommandBuffer {
public:
    std::string name;
    void GetTemporaryRT(int id, int width, int height);
    void ReleaseTemporaryRT(int id);
    void Blit(RenderTargetIdentifier src, RenderTargetIdentifier dst,
              std::shared_ptr<Material> material = nullptr, int pass = -1);
    void Clear() { m_commands.clear(); }
    std::size_t Count() const { return m_commands.size(); }
    // Runs the commands in order. A temporary read before it was made counts as empty.
    void Execute() const;
    // The temporary of that id while the list runs, and after it for ids not released.
    std::shared_ptr<RenderTexture> Temporary(int id) const;

private:
    struct Command {
        enum class Kind { GetTemporary, Release, Blit } kind;
        int id = 0, width = 0, height = 0, pass = -1;
        std::shared_ptr<Material> material;
        std::vector<RenderTargetIdentifier> targets;
    };
    std::vector<Command> m_commands;
    mutable std::vector<std::pair<int, std::shared_ptr<RenderTexture>>> m_temporaries;
};

class ScreenCapture {
public:
    // The screen image of this frame as a new texture.
    static std::shared_ptr<Texture2D> CaptureScreenshotAsTexture();
    // Writes it as a PNG (temporary file renamed into place); "" or the failure.
    static std::string CaptureScreenshot(const std::string& path);
};

}  // namespace Engine
