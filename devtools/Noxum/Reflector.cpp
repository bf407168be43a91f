#include "devtools/Noxum/Reflector.hpp"

#include <mutex>
#include <stdexcept>

namespace Noxum {

using namespace Reflection;

const Type* DefaultReflector::GetType(const Module& module, std::string_view name) {
    return module.GetType(name);
}

const FieldInfo* DefaultReflector::GetField(const Type* type, std::string_view name, BindingFlags flags) {
    return type->GetField(name, flags);
}

const PropertyInfo* DefaultReflector::GetProperty(const Type* type, std::string_view name,
                                                  BindingFlags flags) {
    return type->GetProperty(name, flags);
}

std::vector<MethodPtr> DefaultReflector::GetMethods(const Type* type, std::string_view name,
                                                    BindingFlags flags) {
    std::vector<MethodPtr> out;
    for (auto& m : type->GetMethods(flags))
        if (m->Name == name) out.push_back(std::move(m));
    return out;
}

namespace {
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}
std::shared_ptr<IReflector>& Slot() {
    static std::shared_ptr<IReflector> instance;
    return instance;
}
}  // namespace

std::shared_ptr<IReflector> Reflector::Instance() {
    std::lock_guard lock(Lock());
    if (!Slot()) Slot() = std::make_shared<DefaultReflector>();
    return Slot();
}

void Reflector::SetInstance(std::shared_ptr<IReflector> reflector) {
    if (!reflector) throw std::invalid_argument("Value cannot be null. (Parameter 'reflector')");
    std::lock_guard lock(Lock());
    Slot() = std::move(reflector);
    Reflection::InvalidateResolutions();
}

const Type* Reflector::GetType(const Module& module, std::string_view name) {
    return Instance()->GetType(module, name);
}
const FieldInfo* Reflector::GetField(const Type* type, std::string_view name, BindingFlags flags) {
    return Instance()->GetField(type, name, flags);
}
const PropertyInfo* Reflector::GetProperty(const Type* type, std::string_view name, BindingFlags flags) {
    return Instance()->GetProperty(type, name, flags);
}
std::vector<MethodPtr> Reflector::GetMethods(const Type* type, std::string_view name, BindingFlags flags) {
    return Instance()->GetMethods(type, name, flags);
}

}  // namespace Noxum
