/*
 * Finds registered types by the attributes on them, comparing each tag first as plain text and
 * then through the type registry, so another registered name or a derived attribute type also
 * matches.
 */
#include "core/Runtime/Utils/CommonCollections.hpp"

namespace Qvn::SCommon {

std::vector<Engine::TypeInfo> GetAllAttributedTypes(std::string_view attributeName) {
    using Engine::TypeRegistry;
    auto target = TypeRegistry::Find(attributeName);
    std::string targetName = target ? target->fullName : std::string(attributeName);
    auto matches = [&](const std::string& tag) {
        if (tag == attributeName || tag == targetName) return true;
        auto tagType = TypeRegistry::Find(tag);
        return tagType && (tagType->fullName == targetName ||
                           TypeRegistry::IsDerivedFrom(tagType->fullName, targetName));
    };
    std::vector<Engine::TypeInfo> result;
    for (auto& type : TypeRegistry::All()) {
        for (const std::string& tag : type.attributes) {
            if (matches(tag)) {
                result.push_back(type);
                // One matching tag is enough; without this stop a type with two matching tags
                // would be listed twice.
                break;
            }
        }
    }
    return result;
}

}  // namespace Qvn::SCommon
