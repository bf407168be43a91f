#pragma once
// A name-to-mixed-value dictionary that the engine can store: before a store it splits
// itself into nine typed lists (the only fields the engine writes), after a load it is
// rebuilt from them. Values of other types, empty values and engine objects held under
// a derived type are not stored.

#include <memory>
#include <string>

#include "common/Runtime/Collection/TLists.hpp"
#include "common/Runtime/Utils/InsertionOrderedMap.hpp"
#include "common/Runtime/Utils/MixedValue.hpp"
#include "engine/Math.hpp"
#include "engine/Object.hpp"

class Vec2Values : public TLists<std::string, Engine::Vector2> {};
class Vec3Values : public TLists<std::string, Engine::Vector3> {};
class ColorValues : public TLists<std::string, Engine::Color> {};
class ObjectValues : public TLists<std::string, std::shared_ptr<Engine::Object>> {};

class StringMixedDictionary : public Qvn::InsertionOrderedMap<std::string, Qvn::MixedValue> {
public:
    using Base = Qvn::InsertionOrderedMap<std::string, Qvn::MixedValue>;
    using Base::Base;
    virtual ~StringMixedDictionary() = default;

    // Adds under a new name; throws std::invalid_argument when the name is present.
    void Add(const std::string& name, Qvn::MixedValue value);

    // Before the engine stores the fields: the lists are filled from the dictionary.
    void OnBeforeSerialize();
    // After the engine loaded the fields: the dictionary is rebuilt, grouped by type in
    // list order, and the lists are emptied. A name in two lists throws
    // std::invalid_argument; the entries added so far stay and the lists are kept.
    void OnAfterDeserialize();

    // The stored form, in the engine's field order.
    IntValues intValues;
    FloatValues floatValues;
    DoubleValues doubleValues;
    BoolValues boolValues;
    StringValues stringValues;
    Vec2Values vec2Values;
    Vec3Values vec3Values;
    ColorValues colorValues;
    ObjectValues objectValues;

private:
    void ClearValues();
    void DispatchValue(const std::string& name, const Qvn::MixedValue& value);
};
