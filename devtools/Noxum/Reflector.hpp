#pragma once
// The narrow door from the expression language to the reflection layer. One reflector
// serves the whole process; Context::RegisterReflector replaces it.

#include <memory>
#include <string_view>
#include <vector>

#include "devtools/Noxum/Reflection/Type.hpp"

namespace Noxum {

class IReflector {
public:
    virtual ~IReflector() = default;
    virtual const Reflection::Type* GetType(const Reflection::Module& module, std::string_view name) = 0;
    virtual const Reflection::FieldInfo* GetField(const Reflection::Type* type, std::string_view name,
                                                  Reflection::BindingFlags flags) = 0;
    virtual const Reflection::PropertyInfo* GetProperty(const Reflection::Type* type, std::string_view name,
                                                        Reflection::BindingFlags flags) = 0;
    // In the type's listing order.
    virtual std::vector<Reflection::MethodPtr> GetMethods(const Reflection::Type* type, std::string_view name,
                                                          Reflection::BindingFlags flags) = 0;
};

// Exact, case-sensitive names straight on the reflection layer.
class DefaultReflector : public IReflector {
public:
    const Reflection::Type* GetType(const Reflection::Module& module, std::string_view name) override;
    const Reflection::FieldInfo* GetField(const Reflection::Type* type, std::string_view name,
                                          Reflection::BindingFlags flags) override;
    const Reflection::PropertyInfo* GetProperty(const Reflection::Type* type, std::string_view name,
                                                Reflection::BindingFlags flags) override;
    std::vector<Reflection::MethodPtr> GetMethods(const Reflection::Type* type, std::string_view name,
                                                  Reflection::BindingFlags flags) override;
};

class Reflector {
public:
    // A DefaultReflector until replaced.
    static std::shared_ptr<IReflector> Instance();
    // A null reflector is refused (std::invalid_argument naming "reflector").
    static void SetInstance(std::shared_ptr<IReflector> reflector);

    static const Reflection::Type* GetType(const Reflection::Module& module, std::string_view name);
    static const Reflection::FieldInfo* GetField(const Reflection::Type* type, std::string_view name,
                                                 Reflection::BindingFlags flags);
    static const Reflection::PropertyInfo* GetProperty(const Reflection::Type* type, std::string_view name,
                                                       Reflection::BindingFlags flags);
    static std::vector<Reflection::MethodPtr> GetMethods(const Reflection::Type* type, std::string_view name,
                                                         Reflection::BindingFlags flags);
};

}  // namespace Noxum
