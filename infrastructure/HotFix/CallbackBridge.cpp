/*
 * Passes a component's lifecycle callbacks on to the target obtained in Awake, each after checking
 * that there is one.
 */
#include "infrastructure/HotFix/CallbackBridge.hpp"

#include "engine/Log.hpp"
#include "engine/TypeRegistry.hpp"

namespace HotFix {

QVN_REGISTER_TYPE(CallbackBridge, "HotFix.CallbackBridge");

std::shared_ptr<ICallbackTarget> CallbackBridgeFactory::Create(const std::string& className) {
    Engine::Log::Error("CallbackBridgeFactory: no implementation found for the class name " + className);
    return nullptr;
}

void CallbackBridge::Awake() {
    // An unset class name leaves the bridge idle without an error; a named class without a target
    // logs two, one in the factory and one here.
    if (targetClass.empty()) return;
    target = CallbackBridgeFactory::Create(targetClass);
    if (!target) {
        Engine::Log::Error("CallbackBridge: instantiating the target of " + targetClass + " failed");
        return;
    }
    // Handed over before Awake so the target can read it there; it stays null if nothing has set
    // it.
    target->set_data(data);
    target->Awake();
}

void CallbackBridge::Start() {
    if (target) target->Start();
}
void CallbackBridge::Update() {
    if (target) target->Update();
}
void CallbackBridge::FixedUpdate() {
    if (target) target->FixedUpdate();
}
void CallbackBridge::LateUpdate() {
    if (target) target->LateUpdate();
}
void CallbackBridge::OnEnable() {
    if (target) target->OnEnable();
}
void CallbackBridge::OnDisable() {
    if (target) target->OnDisable();
}
void CallbackBridge::OnDestroy() {
    if (target) target->OnDestroy();
}

}  // namespace HotFix
