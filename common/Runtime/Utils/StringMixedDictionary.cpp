#include "common/Runtime/Utils/StringMixedDictionary.hpp"

#include <stdexcept>

namespace {

template <class T, class L>
void Replay(StringMixedDictionary& dict, const L& list) {
    for (const auto& [name, value] : list) dict.Add(name, Qvn::MixedValue::New<T>(value));
}

}  // namespace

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

void StringMixedDictionary::DispatchValue(const std::string& name, const Qvn::MixedValue& value) {
    if (auto* v = value.TryGet<int>()) {
        intValues.Add(name, *v);
    } else if (auto* v = value.TryGet<float>()) {
        floatValues.Add(name, *v);
    } else if (auto* v = value.TryGet<double>()) {
        doubleValues.Add(name, *v);
    } else if (auto* v = value.TryGet<std::string>()) {
        stringValues.Add(name, *v);
    } else if (auto* v = value.TryGet<Engine::Vector2>()) {
        vec2Values.Add(name, *v);
    } else if (auto* v = value.TryGet<Engine::Vector3>()) {
        vec3Values.Add(name, *v);
    } else if (auto* v = value.TryGet<bool>()) {
        boolValues.Add(name, *v);
    } else if (auto* v = value.TryGet<Engine::Color>()) {
        colorValues.Add(name, *v);
    } else if (auto* v = value.TryGet<std::shared_ptr<Engine::Object>>()) {
        objectValues.Add(name, *v);
    }
}

void StringMixedDictionary::OnBeforeSerialize() {
    ClearValues();
    for (const auto& [name, value] : *this) DispatchValue(name, value);
}

void StringMixedDictionary::OnAfterDeserialize() {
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
