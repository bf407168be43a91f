#pragma once
// A list filled from a JSON array of objects through a parser.

#include <optional>
#include <string>
#include <vector>

#include "sdk/core/Results/Callbacks.hpp"
#include "sdk/core/Results/TextForm.hpp"

namespace Zel {

template <class T>
class ListObject : public std::vector<T> {
public:
    using Parser = OnParse<const ObjectMap*, T>;

    ListObject() = default;
    ListObject(const ObjectMap* dict, const std::optional<std::string>& arrayKey, const Parser& parser) {
        Set(dict, arrayKey, parser);
    }

    // Each element of dict[arrayKey] goes to the parser as an object (an element that is
    // no object as an empty argument); every non-empty result is appended. Anything
    // missing or not a list: nothing happens.
    ListObject& Set(const ObjectMap* dict, const std::optional<std::string>& arrayKey, const Parser& parser) {
        if (!dict || !arrayKey || !parser) return *this;
        auto it = dict->find(*arrayKey);
        if (it == dict->end()) return *this;
        const ObjectList* items = it->second.GetList();
        if (!items) return *this;
        for (const Object& item : *items) {
            T parsed = parser(item.GetMap());
            if (!IsAbsent(parsed)) this->push_back(std::move(parsed));
        }
        return *this;
    }
    ListObject& Set(const std::vector<T>* list) {
        if (list) this->insert(this->end(), list->begin(), list->end());
        return *this;
    }
};

}  // namespace Zel
