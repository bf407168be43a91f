/*
 * Implements the run-time type model: values that pair data with a type pointer, members that
 * check target and arguments before running a stored callable, and named modules that own types. A
 * type is filled through the Definition that Define returns, and the changes made there call
 * InvalidateResolutions. Types are compared by address, so closed generics and arrays are cached
 * to give the same pointer for the same request. Member lookup follows the base chain, while
 * conversion of object pointers follows the casts recorded with bases and interfaces.
 */
#include "devtools/Noxum/Reflection/Type.hpp"

#include <algorithm>

#include "devtools/Noxum/NoxumException.hpp"

namespace Noxum::Reflection {

namespace {

std::string CannotConvert(const Type* from, const Type* to) {
    return "Object of type '" + from->FullName() + "' cannot be converted to type '" + to->FullName() + "'.";
}

// Null passes for every type, value types included, and a generic parameter accepts anything.
// Nothing is converted: an Int32 value for an Int64 parameter throws, because neither type is a
// base of the other.
void CheckAssignable(const Type* to, const Value& value) {
    if (value.GetType() == to || value.IsNull() || to->IsGenericParameter() ||
        to->IsAssignableFrom(value.GetType()))
        return;
    throw NoxumException(CannotConvert(value.GetType(), to));
}

// For a static member the target is ignored, so callers may pass null. For an instance member, the
// null test comes first to give its own message.
void CheckTarget(const MemberInfo& member, const Value& target) {
    if (member.IsStatic) return;
    if (target.IsNull()) throw NoxumException("Non-static member requires a target.");
    if (!member.DeclaringType->IsAssignableFrom(target.GetType()))
        throw NoxumException("Object does not match target type.");
}

bool AccessMatches(Access access, BindingFlags flags) {
    return access == Access::Public ? HasFlag(flags, BindingFlags::Public)
                                    : HasFlag(flags, BindingFlags::NonPublic);
}

// Whether a member of `owner` is seen from `self` with these flags (see GetField).
bool Visible(const MemberInfo& m, BindingFlags flags, bool inherited) {
    // Flags must name both a kind and an access level. With neither Static nor Instance set,
    // nothing matches at all.
    if (m.IsStatic ? !HasFlag(flags, BindingFlags::Static) : !HasFlag(flags, BindingFlags::Instance))
        return false;
    if (!AccessMatches(m.MemberAccess, flags)) return false;
    if (!inherited) return true;
    // A private member of a base stays hidden even with NonPublic, which reveals private members
    // only on the type that declares them.
    if (m.MemberAccess == Access::Private) return false;
    // Inherited instance members need no further flag, but inherited static ones are seen only
    // with FlattenHierarchy.
    return !m.IsStatic || HasFlag(flags, BindingFlags::FlattenHierarchy);
}

}  // namespace

// ---- Value ----

Value::Value(bool v) : m_type(Types::Boolean()), m_data(v) {}
Value::Value(int32_t v) : m_type(Types::Int32()), m_data(v) {}
Value::Value(int64_t v) : m_type(Types::Int64()), m_data(v) {}
Value::Value(float v) : m_type(Types::Single()), m_data(v) {}
Value::Value(double v) : m_type(Types::Double()), m_data(v) {}
Value::Value(std::string v) : m_type(Types::String()), m_data(std::move(v)) {}

// A null object or a null type gives the empty Value, so a null reference does not remember which
// type it was meant to have.
Value Value::Object(const Type* type, std::shared_ptr<void> object) {
    Value v;
    if (!object || !type) return v;
    v.m_type = type;
    v.m_data = std::move(object);
    return v;
}

// Holds a plain pointer without ownership, so the type has to outlive the value.
Value Value::TypeObject(const Type* type) {
    Value v;
    if (!type) return v;
    v.m_type = Types::TypeType();
    v.m_data = type;
    return v;
}

void* Value::PointerAs(const Type* target) const {
    if (!IsObject()) return nullptr;
    return m_type->Upcast(Shared().get(), target);
}

std::shared_ptr<void> Value::SharedAs(const Type* target) const {
    void* p = PointerAs(target);
    if (!p) return nullptr;
    // The aliasing constructor shares ownership of the original object while pointing at its base
    // part. The whole object thus stays alive, and its original deleter runs when the last holder
    // goes.
    return std::shared_ptr<void>(Shared(), p);
}

std::string Value::ToString() const { return m_type ? m_type->ToString(*this) : std::string(); }

// Types must match as well as data, so Int32 1 and Int64 1 differ. Objects compare by address: two
// lists with equal items are not equal.
bool Value::operator==(const Value& other) const { return m_type == other.m_type && m_data == other.m_data; }

// ---- members ----

Value FieldInfo::GetValue(const Value& target) const {
    CheckTarget(*this, target);
    // Unlike a property, a field is not tested for a getter, so whoever adds a field has to supply
    // one.
    return Getter(target);
}

// The read-only test precedes the type test, so writing any value to a constant such as
// Int32.MaxValue reports that the field is read-only.
void FieldInfo::SetValue(const Value& target, const Value& value) const {
    CheckTarget(*this, target);
    if (!Setter) throw NoxumException("Field '" + Name + "' is read-only.");
    CheckAssignable(FieldType, value);
    Setter(target, value);
}

Value PropertyInfo::GetValue(const Value& target) const {
    CheckTarget(*this, target);
    if (!Getter) throw NoxumException("Property get method not found.");
    return Getter(target);
}

void PropertyInfo::SetValue(const Value& target, const Value& value) const {
    CheckTarget(*this, target);
    if (!Setter) throw NoxumException("Property set method not found.");
    CheckAssignable(PropertyType, value);
    Setter(target, value);
}

// Only checks the request; the stored Closer builds the closed method. Results are not cached
// here, unlike those of Type::MakeGenericType.
MethodPtr MethodInfo::MakeGenericMethod(std::span<const Type* const> types) const {
    if (!ContainsGenericParameters() || !Closer)
        throw NoxumException(Name + " is not a generic method definition.");
    if (static_cast<int>(types.size()) != GenericParameterCount)
        throw NoxumException(
            "The number of generic arguments provided doesn't equal the arity of the generic type "
            "definition.");
    for (const Type* t : types)
        if (!t) throw NoxumException("Value cannot be null. (Parameter 'typeArguments')");
    return Closer(types);
}

Value MethodInfo::Invoke(const Value& target, std::vector<Value>& args) const {
    if (ContainsGenericParameters())
        throw NoxumException(
            "Late bound operations cannot be performed on types or methods for which "
            "ContainsGenericParameters is true.");
    CheckTarget(*this, target);
    if (args.size() != Parameters.size()) throw NoxumException("Parameter count mismatch.");
    // Out parameters are skipped because their incoming value has no meaning yet. The body
    // receives the caller's own vector, which is how results for them get back.
    for (size_t i = 0; i < args.size(); ++i)
        if (!Parameters[i].IsOut) CheckAssignable(Parameters[i].ParameterType, args[i]);
    return Body(target, args);
}

Value ConstructorInfo::Invoke(std::vector<Value>& args) const {
    if (args.size() != Parameters.size()) throw NoxumException("Parameter count mismatch.");
    for (size_t i = 0; i < args.size(); ++i) CheckAssignable(Parameters[i].ParameterType, args[i]);
    return Body(args);
}

// ---- Type ----

Type::Type(std::string fullName, Module* module) : m_fullName(std::move(fullName)), m_module(module) {
    // The generic arguments are cut off first, as they contain dots of their own. From
    // "System.Collections.Generic.List`1[System.Int32]" this leaves the part before the bracket,
    // giving the name "List`1" and not "Int32]".
    std::string_view head(m_fullName);
    head = head.substr(0, head.find('['));
    const auto lastSep = head.find_last_of(".+");
    m_name = std::string(lastSep == std::string_view::npos ? head : head.substr(lastSep + 1));
    // For a nested type the namespace comes from the outermost one: "A.B+C" has the name "C" and
    // the namespace "A". Without a dot the namespace stays empty.
    const auto outer = head.substr(0, head.find('+'));
    const auto dot = outer.rfind('.');
    if (dot != std::string_view::npos) m_namespace = std::string(outer.substr(0, dot));
}

Type::Definition Type::Define() { return Definition{*this}; }

// The base pointer serves member lookup and assignability, while the cast serves Upcast, so both
// must describe the same base. The cast takes a pointer to this type and returns one to its base
// part.
void Type::Definition::SetBase(const Type* base, std::function<void*(void*)> cast) {
    InvalidateResolutions();
    type.m_base = base;
    type.m_casts.emplace_back(base, std::move(cast));
}

// Interfaces count for assignability and Upcast only. GetField, GetProperty and GetMethods do not
// search them.
void Type::Definition::AddInterface(const Type* iface, std::function<void*(void*)> cast) {
    InvalidateResolutions();
    type.m_interfaces.push_back(iface);
    type.m_casts.emplace_back(iface, std::move(cast));
}

void Type::Definition::SetGenericDefinition(int arity,
                                            std::function<void(Type&, std::span<const Type* const>)> closer) {
    InvalidateResolutions();
    type.m_genericArity = arity;
    type.m_genericCloser = std::move(closer);
}

FieldInfo& Type::Definition::AddField(FieldInfo field) {
    InvalidateResolutions();
    field.DeclaringType = &type;
    return type.m_fields.emplace_back(std::move(field));
}

PropertyInfo& Type::Definition::AddProperty(PropertyInfo property) {
    InvalidateResolutions();
    property.DeclaringType = &type;
    return type.m_properties.emplace_back(std::move(property));
}

// Methods are stored as shared, immutable objects, so a MethodPtr handed out by GetMethods stays
// valid when more methods are added.
void Type::Definition::AddMethod(MethodInfo method) {
    InvalidateResolutions();
    method.DeclaringType = &type;
    type.m_methods.push_back(std::make_shared<const MethodInfo>(std::move(method)));
}

void Type::Definition::AddConstructor(ConstructorInfo ctor) {
    InvalidateResolutions();
    ctor.DeclaringType = &type;
    type.m_constructors.push_back(std::move(ctor));
}

// Returns one type per argument list, held by this definition. Pointer comparison is therefore
// enough to tell whether two closed types are the same.
const Type* Type::MakeGenericType(std::span<const Type* const> args) const {
    if (!IsGenericTypeDefinition()) throw NoxumException(m_fullName + " is not a GenericTypeDefinition.");
    if (static_cast<int>(args.size()) != m_genericArity)
        throw NoxumException(
            "The number of generic arguments provided doesn't equal the arity of the generic type "
            "definition.");
    std::vector<const Type*> key(args.begin(), args.end());
    for (const Type* t : key)
        if (!t) throw NoxumException("Value cannot be null. (Parameter 'typeArguments')");
    std::lock_guard lock(m_cacheLock);
    auto& slot = m_closed[key];
    if (!slot) {
        std::string name = m_fullName + "[";
        // Full names are joined with commas: two arguments give "[System.String,System.Int32]"
        // after the definition's name.
        for (size_t i = 0; i < key.size(); ++i) name += (i ? "," : "") + key[i]->FullName();
        name += "]";
        slot = std::make_unique<Type>(name, m_module);
        slot->m_genericArity = m_genericArity;
        slot->m_genericArgs = key;
        // The base is copied without a cast. Upcast reaches System.Object without one, but for any
        // other base the closer has to record it. Arguments and base are set before the closer
        // runs, so it sees them in place.
        slot->m_base = m_base;
        m_genericCloser(*slot, key);
    }
    return slot.get();
}

// Created on first request and owned by the element type. Calling it on an array type gives an
// array of arrays, such as "System.Int32[][]".
const Type* Type::MakeArrayType() const {
    std::lock_guard lock(m_cacheLock);
    if (!m_arrayType) {
        auto array = std::make_unique<Type>(m_fullName + "[]", m_module);
        array->m_element = this;
        // The short name of an array type keeps its brackets: "Int32[]".
        array->m_name = m_name + "[]";
        array->m_base = Types::Object();
        // This property bypasses Definition::AddProperty, so DeclaringType has to be set by hand;
        // CheckTarget dereferences it on every read.
        PropertyInfo length;
        length.Name = "Length";
        length.DeclaringType = array.get();
        length.PropertyType = Types::Int32();
        length.Getter = [](const Value& target) {
            return Value(
                static_cast<int32_t>(static_cast<ArrayObject*>(target.Shared().get())->Items.size()));
        };
        array->m_properties.push_back(std::move(length));
        m_arrayType = std::move(array);
    }
    return m_arrayType.get();
}

// The walk starts at the base, so a type is not a subclass of itself. Interfaces are not
// considered.
bool Type::IsSubclassOf(const Type* other) const {
    for (const Type* t = m_base; t; t = t->m_base)
        if (t == other) return true;
    return false;
}

// Tells whether a value of type `from` fits where this type is expected. Each step up the base
// chain also tries its interfaces, and recursion covers interfaces that extend others. Closed
// generics get no variance: a list of Int32 does not fit a list of Object.
bool Type::IsAssignableFrom(const Type* from) const {
    if (!from) return false;
    if (from == this || this == Types::Object()) return true;
    for (const Type* t = from; t; t = t->m_base) {
        if (t == this) return true;
        for (const Type* i : t->m_interfaces)
            if (i == this || IsAssignableFrom(i)) return true;
    }
    return false;
}

// The nearest declaration wins, so a field in a derived type hides one of the same name further
// up. A field that the flags exclude does not stop the search, which goes on to the base.
const FieldInfo* Type::GetField(std::string_view name, BindingFlags flags) const {
    for (const Type* t = this; t; t = t->m_base)
        for (const auto& f : t->m_fields)
            if (f.Name == name && Visible(f, flags, t != this)) return &f;
    return nullptr;
}

const PropertyInfo* Type::GetProperty(std::string_view name, BindingFlags flags) const {
    for (const Type* t = this; t; t = t->m_base)
        for (const auto& p : t->m_properties)
            if (p.Name == name && Visible(p, flags, t != this)) return &p;
    return nullptr;
}

// Methods of the type itself come first, then those of each base. Redefined methods are not
// filtered out, so a caller can find the same signature twice and should prefer the earlier one.
std::vector<MethodPtr> Type::GetMethods(BindingFlags flags) const {
    std::vector<MethodPtr> out;
    for (const Type* t = this; t; t = t->m_base)
        for (const auto& m : t->m_methods)
            if (Visible(*m, flags, t != this)) out.push_back(m);
    return out;
}

// Parameter types must match exactly: asking with Int32 does not find a constructor that takes
// Object. Constructors of bases are not searched.
const ConstructorInfo* Type::GetConstructor(std::span<const Type* const> types) const {
    for (const auto& c : m_constructors) {
        if (c.Parameters.size() != types.size()) continue;
        bool same = true;
        for (size_t i = 0; i < types.size() && same; ++i) same = c.Parameters[i].ParameterType == types[i];
        if (same) return &c;
    }
    return nullptr;
}

// The conversion is not inherited. A type without one of its own prints its full name even if its
// base has one.
std::string Type::ToString(const Value& value) const {
    if (m_toString) return m_toString(value);
    return m_fullName;
}

// Searches depth first and applies each recorded cast on the way, since a base part can lie at a
// different address than the whole object. System.Object has no part of its own, so the pointer is
// returned as it is. Null means that no path leads to the target.
void* Type::Upcast(void* object, const Type* target) const {
    if (!object) return nullptr;
    if (target == this || target == Types::Object()) return object;
    for (const auto& [base, cast] : m_casts)
        if (void* p = base->Upcast(cast(object), target)) return p;
    return nullptr;
}

// ---- Module ----

namespace {
std::mutex& ModulesLock() {
    static std::mutex lock;
    return lock;
}
// The transparent comparator lets Find search by string_view without building a string. Modules
// sit behind unique_ptr, so references returned by Get stay valid as the map grows.
std::map<std::string, std::unique_ptr<Module>, std::less<>>& ModulesMap() {
    static std::map<std::string, std::unique_ptr<Module>, std::less<>> modules;
    return modules;
}
}  // namespace

Module::Module(std::string name, int major, int minor, int build, std::string copyright)
    : m_name(std::move(name)),
      m_major(major),
      m_minor(minor),
      m_build(build),
      m_copyright(std::move(copyright)) {}

std::string Module::FullName() const {
    return m_name + ", Version=" + std::to_string(m_major) + "." + std::to_string(m_minor) + "." +
           std::to_string(m_build) + ".0, Culture=neutral, PublicKeyToken=null";
}

const Type* Module::GetType(std::string_view fullName) const {
    std::lock_guard lock(m_lock);
    auto it = m_byName.find(fullName);
    return it == m_byName.end() ? nullptr : it->second;
}

// Returns a snapshot in the order of addition; types added afterwards do not appear in it.
std::vector<const Type*> Module::GetTypes() const {
    std::lock_guard lock(m_lock);
    std::vector<const Type*> out;
    out.reserve(m_types.size());
    for (const auto& t : m_types) out.push_back(t.get());
    return out;
}

// A duplicate name throws before anything is stored. The new type can be found by name at once,
// even before the caller has given it a base or members.
Type& Module::AddType(const std::string& fullName) {
    std::lock_guard lock(m_lock);
    if (m_byName.count(fullName))
        throw NoxumException("Type '" + fullName + "' is already defined in " + m_name);
    auto& type = m_types.emplace_back(std::make_unique<Type>(fullName, this));
    m_byName.emplace(fullName, type.get());
    InvalidateResolutions();
    return *type;
}

Module& Module::Get(const std::string& name, int major, int minor, int build, std::string copyright) {
    std::lock_guard lock(ModulesLock());
    auto& slot = ModulesMap()[name];
    if (!slot) {
        slot = std::make_unique<Module>(name, major, minor, build, std::move(copyright));
        InvalidateResolutions();
    }
    return *slot;
}

Module* Module::Find(std::string_view name) {
    std::lock_guard lock(ModulesLock());
    auto it = ModulesMap().find(name);
    return it == ModulesMap().end() ? nullptr : it->second.get();
}

// Items are stored as given, without a check against the element type, so the caller has to pass
// fitting values.
Value MakeArray(const Type* elementType, std::vector<Value> items) {
    auto array = std::make_shared<ArrayObject>();
    array->Items = std::move(items);
    return Value::Object(elementType->MakeArrayType(), std::move(array));
}

}  // namespace Noxum::Reflection
