/*
 * Moves entries between the dictionary and its typed lists. Storing empties the lists and sorts
 * each entry into one by its exact type; loading empties the dictionary, replays the lists through
 * Add and empties them again.
 */
#include "common/Runtime/Utils/StringMixedDictionary.hpp"

#include <stdexcept>

namespace {

// T is named by the caller so that the rebuilt holder has exactly the type DispatchValue tests for
// at the next store.
template <class T, class L>
void Replay(StringMixedDictionary& dict, const L& list) {
    for (const auto& [name, value] : list) dict.Add(name, Qvn::MixedValue::New<T>(value));
}

}  // namespace

// TryAdd takes its key by value, so name is still intact for the message.
void StringMixedDictionary::Add(const std::string& name, Qvn::MixedValue value) {
    if (!TryAdd(name, std::move(value))) {
        throw std::invalid_argument("An item with the same key has already been added. Key: " + name);
    }
}

void StringMixedDictionary::ClearValues() {
    intValues.Clear();
    floatValues.Clear();
    doubleValues.Clear();
    boolValues.Clear();
    stringValues.Clear();
    vec2Values.Clear();
    vec3Values.Clear();
    colorValues.Clear();
    objectValues.Clear();
}

// TryGet matches exact types, so at most one branch can apply; an int64_t, for example, passes
// through all of them and lands in no list.
void StringMixedDictionary::DispatchValue(const std::string& name, const Qvn::MixedValue& value) {
    if (auto* intValue = value.TryGet<int>()) {
        intValues.Add(name, *intValue);
    } else if (auto* floatValue = value.TryGet<float>()) {
        floatValues.Add(name, *floatValue);
    } else if (auto* doubleValue = value.TryGet<double>()) {
        doubleValues.Add(name, *doubleValue);
    } else if (auto* stringValue = value.TryGet<std::string>()) {
        stringValues.Add(name, *stringValue);
    } else if (auto* vec2Value = value.TryGet<Engine::Vector2>()) {
        vec2Values.Add(name, *vec2Value);
    } else if (auto* vec3Value = value.TryGet<Engine::Vector3>()) {
        vec3Values.Add(name, *vec3Value);
    } else if (auto* boolValue = value.TryGet<bool>()) {
        boolValues.Add(name, *boolValue);
    } else if (auto* colorValue = value.TryGet<Engine::Color>()) {
        colorValues.Add(name, *colorValue);
    } else if (auto* objectValue = value.TryGet<std::shared_ptr<Engine::Object>>()) {
        objectValues.Add(name, *objectValue);
    }
}

void StringMixedDictionary::OnBeforeSerialize() {
    // Drops what an earlier store left, so the lists mirror only the current entries.
    ClearValues();
    for (const auto& [name, value] : *this) DispatchValue(name, value);
}

void StringMixedDictionary::OnAfterDeserialize() {
    // Names still present would make Add throw during the replay.
    clear();
    Replay<int>(*this, intValues);
    Replay<float>(*this, floatValues);
    Replay<double>(*this, doubleValues);
    Replay<std::string>(*this, stringValues);
    Replay<bool>(*this, boolValues);
    Replay<Engine::Vector2>(*this, vec2Values);
    Replay<Engine::Vector3>(*this, vec3Values);
    Replay<Engine::Color>(*this, colorValues);
    Replay<std::shared_ptr<Engine::Object>>(*this, objectValues);
    ClearValues();
}
