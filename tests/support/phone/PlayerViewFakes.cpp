#include "support/phone/PlayerViewFakes.hpp"

#include <atomic>

using namespace DemoPhone::JavaFakes;
using namespace Engine;

namespace TestPhone::PlayerViewFakes {
namespace {

std::atomic<int32_t> g_width{0}, g_height{0}, g_visible{0};

int32_t IntField(const std::shared_ptr<JavaNativeClass>& cls, const JavaRef& self, const char* name) {
    const JavaValue v = cls->GetInstanceField(self, name);
    if (const auto* i = std::get_if<int32_t>(&v)) return *i;
    return 0;
}

}  // namespace

PlayerView InstallPlayerView(const ActivityRefs& refs, int32_t screenWidth, int32_t screenHeight) {
    g_width = screenWidth;
    g_height = screenHeight;
    g_visible = screenHeight;
    PlayerView out{JavaBridge::NewRef(JavaBridge::PlayerClassName), JavaBridge::NewRef(ViewClass)};
    JavaBridge::Find(ActivityClass)->SetField(refs.activity, PlayerField, out.player);
    auto player = JavaBridge::Find(JavaBridge::PlayerClassName);
    player->SetInstanceResult("getView", out.view);

    auto rect = JavaBridge::Register(RectClass);
    std::weak_ptr<JavaNativeClass> weakRect = rect;
    rect->SetConstructor([weakRect](const JavaRef& self, const std::vector<JavaValue>&) {
        if (auto cls = weakRect.lock())
            for (const char* f : {"left", "top", "right", "bottom"}) cls->SetField(self, f, int32_t{0});
    });
    rect->SetInstanceMethod(
        "height", [weakRect](const JavaRef& self, const std::vector<JavaValue>&) -> JavaValue {
            auto cls = weakRect.lock();
            return cls ? IntField(cls, self, "bottom") - IntField(cls, self, "top") : int32_t{0};
        });

    auto view = JavaBridge::Register(ViewClass);
    view->SetInstanceMethod("getWindowVisibleDisplayFrame",
                            [weakRect](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
                                const JavaRef* target =
                                    args.empty() ? nullptr : std::get_if<JavaRef>(&args[0]);
                                auto cls = weakRect.lock();
                                if (!target || target->id == 0 || !cls)
                                    throw JavaException("java.lang.NullPointerException", "rect");
                                cls->SetField(*target, "left", int32_t{0});
                                cls->SetField(*target, "top", int32_t{0});
                                cls->SetField(*target, "right", g_width.load());
                                cls->SetField(*target, "bottom", g_visible.load());
                                return JavaValue();
                            });
    view->SetField(out.view, "mSoftInputDialog", JavaValue());
    return out;
}

void SetVisibleFrameHeight(int32_t height) { g_visible = height; }

void SetSoftInputDialog(const PlayerView& view, int32_t decorHeight) {
    auto viewClass = JavaBridge::Find(ViewClass);
    if (!viewClass) return;
    if (decorHeight < 0) {
        viewClass->SetField(view.view, "mSoftInputDialog", JavaValue());
        return;
    }
    const JavaRef dialog = JavaBridge::NewRef("android.app.Dialog");
    const JavaRef window = JavaBridge::NewRef("android.view.Window");
    const JavaRef decor = JavaBridge::NewRef("android.view.View$Decor");
    JavaBridge::Register("android.app.Dialog")->SetInstanceResult("getWindow", window);
    JavaBridge::Register("android.view.Window")->SetInstanceResult("getDecorView", decor);
    JavaBridge::Register("android.view.View$Decor")->SetInstanceResult("getHeight", decorHeight);
    viewClass->SetField(view.view, "mSoftInputDialog", dialog);
}

}  // namespace TestPhone::PlayerViewFakes
