/*
 * Holds the registered types in a map by full name and answers lookups, derivation questions and
 * requests to create an object by name. Relations between types are stored as declared, by name or
 * by C++ type, and are resolved against the map at each query. Helpers ending in Locked, along
 * with Describe and FindUpcastPath, expect the caller to hold the registry's mutex, and the entry
 * pointers they pass around are valid only under it. Callers outside get copies. Static operations
 * live in a second table with its own mutex, independent of the registered types.
 */
#include "engine/TypeRegistry.hpp"

#include <algorithm>
#include <map>

#include "engine/Backtrace.hpp"
#include "engine/Log.hpp"

namespace Engine {
namespace {

struct Entry {
    std::string fullName;
    std::string shortName;
    std::type_index type = typeid(void);
    TypeRegistry::Factory factory;
    // Bases given by name count in derivation queries but carry no upcast, so CreateAs can convert
    // only along baseTypes.
    std::vector<std::string> baseNames;
    std::vector<std::pair<std::type_index, TypeRegistry::Upcast>> baseTypes;
    std::set<std::string> attributes;
};

struct Registry {
    std::mutex mutex;
    // The transparent comparator lets a string_view be looked up without building a string first.
    std::map<std::string, Entry, std::less<>> byName;
};

// Built on first use, so registrations from static initialisers work in whatever order they run,
// and not deleted, so the registry can still be used while statics are destroyed at exit.
Registry& GetRegistry() {
    static Registry* registry = new Registry();  // filled during static initialisation
    return *registry;
}

// Cuts after the last dot or plus: "Game.Menu+Button" gives "Button", and a name with neither is
// kept whole.
std::string ShortName(std::string_view fullName) {
    size_t cut = fullName.find_last_of(".+");
    return std::string(cut == std::string_view::npos ? fullName : fullName.substr(cut + 1));
}

// A linear scan, as the map is keyed by name. If one type is registered under several names, the
// alphabetically first full name wins.
const Entry* FindByTypeLocked(const Registry& registry, std::type_index type) {
    for (const auto& [name, entry] : registry.byName)
        if (entry.type == type) return &entry;
    return nullptr;
}

// Full name first, then a short name that only one type has.
const Entry* FindLocked(const Registry& registry, std::string_view name, bool* ambiguous = nullptr) {
    if (auto it = registry.byName.find(name); it != registry.byName.end()) return &it->second;
    const Entry* found = nullptr;
    for (const auto& [fullName, entry] : registry.byName) {
        if (entry.shortName != name) continue;
        if (found) {
            // Lets the caller tell a clash from an unknown name, since both answer null: with
            // "A.Item" and "B.Item" registered, "Item" is ambiguous while "A.Item" is still found
            // directly.
            if (ambiguous) *ambiguous = true;
            return nullptr;
        }
        found = &entry;
    }
    return found;
}

// Direct base names: those given by name and the registered names of C++ bases.
std::vector<std::string> BaseNamesLocked(const Registry& registry, const Entry& entry) {
    std::vector<std::string> names = entry.baseNames;
    for (const auto& [type, upcast] : entry.baseTypes) {
        // A C++ base that is not registered has no name to give and is skipped. Because this is
        // looked up per query, a base may be registered after the types derived from it.
        if (const Entry* base = FindByTypeLocked(registry, type)) names.push_back(base->fullName);
    }
    return names;
}

// Searches the bases depth first and compares names as text, so a base declared by name matches
// even if it was never registered itself. The visited set also means a base shared by two branches
// is searched once; its first search found nothing, so answering false again is right.
bool DerivesLocked(const Registry& registry, const Entry& entry, std::string_view baseName,
                   std::set<std::string>& visited) {
    if (!visited.insert(entry.fullName).second) return false;  // a cycle of declarations
    for (const std::string& name : BaseNamesLocked(registry, entry)) {
        if (name == baseName) return true;
        const Entry* base = FindLocked(registry, name);
        if (base && DerivesLocked(registry, *base, baseName, visited)) return true;
    }
    return false;
}

TypeInfo Describe(const Registry& registry, const Entry& entry) {
    TypeInfo info;
    info.fullName = entry.fullName;
    info.shortName = entry.shortName;
    info.type = entry.type;
    info.baseNames = BaseNamesLocked(registry, entry);
    info.attributes = entry.attributes;
    info.creatable = static_cast<bool>(entry.factory);
    return info;
}

// The upcasts that lead from `entry`'s type to `target`, through registered C++ bases.
bool FindUpcastPath(const Registry& registry, const Entry& entry, std::type_index target,
                    std::vector<TypeRegistry::Upcast>& path, int depth) {
    // Bounds the recursion if the declared bases form a cycle.
    if (depth > 16) return false;
    for (const auto& [type, upcast] : entry.baseTypes) {
        path.push_back(upcast);
        // Tested before the base is looked up, so the target itself need not be registered.
        if (type == target) return true;
        const Entry* base = FindByTypeLocked(registry, type);
        if (base && FindUpcastPath(registry, *base, target, path, depth + 1)) return true;
        // Undoes the push, so a failed branch leaves the path as it found it.
        path.pop_back();
    }
    return false;
}

// The predicate runs with the registry's mutex held, so it must use the Locked helpers; calling a
// public TypeRegistry method from it would lock the same mutex twice.
template <class Pred>
std::vector<TypeInfo> Select(Pred pred) {
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    std::vector<TypeInfo> out;
    for (const auto& [name, entry] : registry.byName)  // the map keeps them sorted by full name
        if (pred(registry, entry)) out.push_back(Describe(registry, entry));
    return out;
}

}  // namespace

bool TypeRegistry::Add(Registration r) {
    if (r.fullName.empty()) {
        Log::Error("TypeRegistry: a type needs a name");
        return false;
    }
    Registry& registry = GetRegistry();
    std::string error;
    {
        std::lock_guard lock(registry.mutex);
        auto it = registry.byName.find(r.fullName);
        // The same name with the same type is accepted and replaces the whole entry, including
        // attributes that AddAttribute put on the old one.
        if (it != registry.byName.end() && it->second.type != r.type) {
            error = "TypeRegistry: \"" + r.fullName + "\" is already registered for another type";
        } else {
            Entry entry;
            entry.fullName = r.fullName;
            entry.shortName = ShortName(r.fullName);
            entry.type = r.type;
            entry.factory = std::move(r.factory);
            entry.baseNames = std::move(r.baseNames);
            entry.baseTypes = std::move(r.baseTypes);
            entry.attributes = std::move(r.attributes);
            registry.byName.insert_or_assign(r.fullName, std::move(entry));
        }
    }
    // Logged after the lock is released, so nothing the logger does runs under the registry's
    // mutex.
    if (!error.empty()) Log::Error(error);
    return error.empty();
}

std::optional<TypeInfo> TypeRegistry::Find(std::string_view name) {
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    const Entry* entry = FindLocked(registry, name);
    if (!entry) return std::nullopt;
    return Describe(registry, *entry);
}

std::optional<TypeInfo> TypeRegistry::FindByTypeIndex(std::type_index type) {
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    const Entry* entry = FindByTypeLocked(registry, type);
    if (!entry) return std::nullopt;
    return Describe(registry, *entry);
}

// A void target asks for no conversion, so the pointer comes back just as the factory made it.
std::shared_ptr<void> TypeRegistry::Create(std::string_view name) { return CreateAs(name, typeid(void)); }

std::shared_ptr<void> TypeRegistry::CreateAs(std::string_view name, std::type_index target) {
    Registry& registry = GetRegistry();
    Factory factory;
    // Stays empty when no conversion is needed. Otherwise it holds the steps from the nearest base
    // outwards: for Circle, its base Shape and Shape's base Node, a target of Node gives Circle to
    // Shape, then Shape to Node.
    std::vector<Upcast> path;
    std::string error;
    {
        std::lock_guard lock(registry.mutex);
        bool ambiguous = false;
        const Entry* entry = FindLocked(registry, name, &ambiguous);
        if (!entry) {
            error = ambiguous ? "more than one type is named \"" + std::string(name) + "\""
                              : "no type named \"" + std::string(name) + "\"";
        } else if (!entry->factory) {
            error = "\"" + entry->fullName + "\" cannot be created";
        } else if (target != typeid(void) && target != entry->type &&
                   !FindUpcastPath(registry, *entry, target, path, 0)) {
            error = "\"" + entry->fullName + "\" is not a " + DemangleTypeName(target.name());
        } else {
            // Copied, as the path is, because the entry may be replaced once the lock is gone.
            factory = entry->factory;
        }
    }
    if (!error.empty()) {
        Log::Error("TypeRegistry: " + error);
        return nullptr;
    }
    std::shared_ptr<void> object;
    try {
        object = factory();  // outside the lock: a constructor may look types up itself
    } catch (...) {
        Log::Exception("TypeRegistry: creating \"" + std::string(name) +
                           "\" failed: " + DescribeException(std::current_exception()),
                       CurrentBacktrace());
        return nullptr;
    }
    // Each upcast takes the pointer the one before it produced, so the order matters. A null from
    // the factory or from a step ends the conversion and is returned without a log entry.
    for (const Upcast& upcast : path) {
        if (!object) break;
        object = upcast(object);
    }
    return object;
}

std::vector<TypeInfo> TypeRegistry::DerivedFrom(std::string_view baseName) {
    return Select([&](const Registry& registry, const Entry& entry) {
        // Fresh for each entry: a set shared between entries would make types already walked look
        // like cycles and drop them from the result.
        std::set<std::string> visited;
        return DerivesLocked(registry, entry, baseName, visited);
    });
}

bool TypeRegistry::IsDerivedFrom(std::string_view name, std::string_view baseName) {
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    const Entry* entry = FindLocked(registry, name);
    std::set<std::string> visited;
    // An unknown or ambiguous name simply answers false, and a type does not count as derived from
    // itself unless its declarations loop back to it.
    return entry && DerivesLocked(registry, *entry, baseName, visited);
}

bool TypeRegistry::AddAttribute(std::string_view name, std::string_view attribute) {
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    // The registry itself is not const, so the cast is valid, and attributes play no part in the
    // map's key, so changing them in place keeps its order intact.
    auto* entry = const_cast<Entry*>(FindLocked(registry, name));
    if (!entry) return false;
    entry->attributes.insert(std::string(attribute));
    return true;
}

bool TypeRegistry::HasAttribute(std::string_view name, std::string_view attribute) {
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    const Entry* entry = FindLocked(registry, name);
    return entry && entry->attributes.count(std::string(attribute)) > 0;
}

std::vector<TypeInfo> TypeRegistry::WithAttribute(std::string_view attribute) {
    std::string tag(attribute);
    return Select([&](const Registry&, const Entry& entry) { return entry.attributes.count(tag) > 0; });
}

std::vector<TypeInfo> TypeRegistry::All() {
    return Select([](const Registry&, const Entry&) { return true; });
}

namespace {

struct StaticOperations {
    std::mutex mutex;
    // Keyed by type name, then operation name. The type name is plain text here: it is not checked
    // against the registry, and short names are not resolved.
    std::map<std::pair<std::string, std::string>, TypeRegistry::StaticOperation> byName;
};

StaticOperations& GetStaticOperations() {
    static StaticOperations* operations = new StaticOperations();
    return *operations;
}

}  // namespace

void TypeRegistry::AddStaticOperation(std::string_view typeName, std::string_view name, StaticOperation op) {
    auto& ops = GetStaticOperations();
    std::lock_guard lock(ops.mutex);
    // Adding the same pair again replaces the earlier operation.
    ops.byName[{std::string(typeName), std::string(name)}] = std::move(op);
}

std::optional<TypeRegistry::StaticOperation> TypeRegistry::FindStaticOperation(std::string_view typeName,
                                                                               std::string_view name) {
    auto& ops = GetStaticOperations();
    std::lock_guard lock(ops.mutex);
    auto it = ops.byName.find({std::string(typeName), std::string(name)});
    // An empty function counts as absent, so a returned operation can be called without a further
    // check.
    if (it == ops.byName.end() || !it->second) return std::nullopt;
    return it->second;
}

void TypeRegistry::RemoveStaticOperations(std::string_view typeName) {
    auto& ops = GetStaticOperations();
    std::lock_guard lock(ops.mutex);
    // Only an exact match of the type name is removed; operations added under another spelling of
    // it stay.
    std::erase_if(ops.byName, [&](const auto& entry) { return entry.first.first == typeName; });
}

}  // namespace Engine
