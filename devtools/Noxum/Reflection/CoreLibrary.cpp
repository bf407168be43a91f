// The runtime library module: the root object type, the primitive types with the
// handful of members a developer reaches for at the console, the type type, and the
// generic list. Built by hand (not through Binding.hpp), because the binding helpers ask
// for these very types while they are being made.

#include <limits>
#include <unordered_map>

#include "devtools/Noxum/NoxumException.hpp"
#include "devtools/Noxum/Reflection/Type.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/Utf16.hpp"

namespace Noxum::Reflection {

namespace {

// Build fills every pointer here once, and TheCore keeps the result for the rest of the run. The
// Type objects themselves belong to the module, so the pointers are only shortcuts that spare a
// lookup by name.
struct Core {
    Module* module = nullptr;
    Type *object, *voidType, *boolean, *int32, *int64, *single, *doubleType, *string, *type, *list;
};

ParameterInfo Param(const Type* type, std::string name = "value") {
    ParameterInfo p;
    p.Name = std::move(name);
    p.ParameterType = type;
    return p;
}

// The owner fills in DeclaringType when the method is added, and MethodInfo::Invoke tests the
// target against it. A body can therefore count on the right number of arguments and on assignable
// types, but must still expect null, which passes that check for any type.
void AddMethod(Type& owner, std::string name, bool isStatic, std::vector<ParameterInfo> params,
               const Type* ret, std::function<Value(const Value&, std::vector<Value>&)> body) {
    MethodInfo m;
    m.Name = std::move(name);
    m.IsStatic = isStatic;
    m.Parameters = std::move(params);
    m.ReturnType = ret;
    m.Body = std::move(body);
    owner.Define().AddMethod(std::move(m));
}

// The value is made on read: values cannot be made while the core types are being built.
template <class T>
void AddConstant(Type& owner, std::string name, const Type* fieldType, T value) {
    FieldInfo f;
    f.Name = std::move(name);
    f.IsStatic = true;
    f.FieldType = fieldType;
    // The constant is captured by copy. No Setter is given, so FieldInfo::SetValue reports the
    // field as read-only.
    f.Getter = [value](const Value&) { return Value(value); };
    owner.Define().AddField(std::move(f));
}

void AddProperty(Type& owner, std::string name, const Type* propertyType,
                 std::function<Value(const Value&)> get) {
    PropertyInfo p;
    p.Name = std::move(name);
    p.PropertyType = propertyType;
    p.Getter = std::move(get);
    owner.Define().AddProperty(std::move(p));
}

// The cast is unchecked. It relies on the object behind a closed list being the ArrayObject that
// the constructor in CloseList creates. The reference leads to the shared object, so a change
// shows through every Value that holds the same list.
ArrayObject& Items(const Value& v) { return *static_cast<ArrayObject*>(v.Shared().get()); }

// A null index counts as 0, since null passes the argument check for Int32. With three items, 2 is
// accepted, while 3 and -1 throw. The sign is tested before the cast, because -1 as size_t would
// become a huge number.
size_t CheckedIndex(const ArrayObject& list, const Value& index) {
    const int32_t i = index.IsNull() ? 0 : index.AsInt32();
    if (i < 0 || static_cast<size_t>(i) >= list.Items.size())
        throw NoxumException(
            "Index was out of range. Must be non-negative and less than the size of the collection. "
            "(Parameter "
            "'index')");
    return static_cast<size_t>(i);
}

// Gives one closed list type its members. MakeGenericType calls it once per distinct element type,
// after checking that there is exactly one argument and that it is not null. Using the element
// type in the signatures makes Invoke refuse wrong items: Add on a list of System.Int32 rejects a
// string before the body runs.
void CloseList(Type& closed, std::span<const Type* const> args) {
    const Type* element = args[0];
    const Type* int32 = Types::Int32();
    const Type* voidType = Types::Void();
    const Type* self = &closed;
    ConstructorInfo ctor;
    // The raw pointer to the closed type stays valid because the list definition keeps each closed
    // type in its cache. The constructor declares no parameters, so it accepts only an empty
    // argument list.
    ctor.Body = [self](std::vector<Value>&) { return Value::Object(self, std::make_shared<ArrayObject>()); };
    closed.Define().AddConstructor(std::move(ctor));
    AddProperty(closed, "Count", int32,
                [](const Value& t) { return Value(static_cast<int32_t>(Items(t).Items.size())); });
    AddMethod(closed, "Add", false, {Param(element, "item")}, voidType,
              [](const Value& t, std::vector<Value>& a) {
                  Items(t).Items.push_back(a[0]);
                  return Value();
              });
    // Element access is exposed as plain methods, and both accessors go through CheckedIndex.
    // Writing at an index equal to Count therefore throws instead of growing the list; only Add
    // makes it longer.
    AddMethod(closed, "get_Item", false, {Param(int32, "index")}, element,
              [](const Value& t, std::vector<Value>& a) {
                  auto& list = Items(t);
                  return list.Items[CheckedIndex(list, a[0])];
              });
    AddMethod(closed, "set_Item", false, {Param(int32, "index"), Param(element)}, voidType,
              [](const Value& t, std::vector<Value>& a) {
                  auto& list = Items(t);
                  list.Items[CheckedIndex(list, a[0])] = a[1];
                  return Value();
              });
    AddMethod(closed, "Clear", false, {}, voidType, [](const Value& t, std::vector<Value>&) {
        Items(t).Items.clear();
        return Value();
    });
}

// Makes all the types first, because bases and member signatures need their addresses, then adds
// bases, text conversions and members. Nothing that runs directly in here may construct a
// primitive Value or call the Types accessors, since both lead back into TheCore while it is still
// being initialised. The lambdas may do so because they run later.
Core Build() {
    Core c;
    c.module = &Module::Get("CoreLib", 1, 0, 0, "");
    auto make = [&](const char* name) { return &c.module->AddType(name); };
    c.object = make("System.Object");
    c.voidType = make("System.Void");
    c.boolean = make("System.Boolean");
    c.int32 = make("System.Int32");
    c.int64 = make("System.Int64");
    c.single = make("System.Single");
    c.doubleType = make("System.Double");
    c.string = make("System.String");
    c.type = make("System.Type");
    c.list = make("System.Collections.Generic.List`1");
    // These types have no separate base subobject, so the cast returns the pointer unchanged.
    // System.Object is absent from the list below because walks along the bases have to end there.
    auto same = [](void* p) { return p; };
    for (Type* t :
         {c.voidType, c.boolean, c.int32, c.int64, c.single, c.doubleType, c.string, c.type, c.list})
        t->Define().SetBase(c.object, same);

    // A type without its own conversion prints its full name, so each primitive sets one here. For
    // example, true prints as "True", not as "System.Boolean".
    c.boolean->Define().SetToString(
        [](const Value& v) { return std::string(v.AsBool() ? "True" : "False"); });
    c.int32->Define().SetToString([](const Value& v) { return std::to_string(v.AsInt32()); });
    c.int64->Define().SetToString([](const Value& v) { return std::to_string(v.AsInt64()); });
    c.single->Define().SetToString(
        [](const Value& v) { return Engine::FormatValue(Engine::FormatArg(v.AsSingle()), ""); });
    c.doubleType->Define().SetToString(
        [](const Value& v) { return Engine::FormatValue(Engine::FormatArg(v.AsDouble()), ""); });
    c.string->Define().SetToString([](const Value& v) { return v.AsString(); });
    c.type->Define().SetToString([](const Value& v) { return v.AsTypeObject()->FullName(); });

    // Declared once on the root and found from other types through their base chain. The call
    // still goes to the conversion of the value's own type, so an Int32 of 42 gives "42".
    AddMethod(*c.object, "ToString", false, {}, c.string,
              [](const Value& t, std::vector<Value>&) { return Value(t.ToString()); });
    AddMethod(*c.object, "GetType", false, {}, c.type,
              [](const Value& t, std::vector<Value>&) { return Value::TypeObject(t.GetType()); });

    AddConstant(*c.int32, "MaxValue", c.int32, std::numeric_limits<int32_t>::max());
    AddConstant(*c.int32, "MinValue", c.int32, std::numeric_limits<int32_t>::min());
    AddConstant(*c.int64, "MaxValue", c.int64, std::numeric_limits<int64_t>::max());
    AddConstant(*c.int64, "MinValue", c.int64, std::numeric_limits<int64_t>::min());
    // The floating types get no MinValue here. For them numeric_limits::min is the smallest
    // positive normal number, not the lowest value as it is for the integers.
    AddConstant(*c.single, "MaxValue", c.single, std::numeric_limits<float>::max());
    AddConstant(*c.doubleType, "MaxValue", c.doubleType, std::numeric_limits<double>::max());
    AddConstant(*c.string, "Empty", c.string, std::string());

    // The count comes from Engine::Utf16::Length, not from the size of the std::string, which
    // counts bytes.
    AddProperty(*c.string, "Length", c.int32, [](const Value& t) {
        return Value(static_cast<int32_t>(Engine::Utf16::Length(t.AsString())));
    });
    // Both arguments go through Value::ToString, which gives an empty string for a value without a
    // type. Joining "ab" with null thus yields "ab" instead of an error.
    AddMethod(*c.string, "Concat", true, {Param(c.string, "str0"), Param(c.string, "str1")}, c.string,
              [](const Value&, std::vector<Value>& a) { return Value(a[0].ToString() + a[1].ToString()); });
    AddMethod(
        *c.string, "IsNullOrEmpty", true, {Param(c.string)}, c.boolean,
        [](const Value&, std::vector<Value>& a) { return Value(a[0].IsNull() || a[0].AsString().empty()); });

    AddProperty(*c.type, "Name", c.string, [](const Value& t) { return Value(t.AsTypeObject()->Name()); });
    AddProperty(*c.type, "FullName", c.string,
                [](const Value& t) { return Value(t.AsTypeObject()->FullName()); });
    AddProperty(*c.type, "Namespace", c.string,
                [](const Value& t) { return Value(t.AsTypeObject()->Namespace()); });

    // The closer runs only once the library is built, so it may ask for the core types.
    c.list->Define().SetGenericDefinition(1, CloseList);
    return c;
}

// The local static makes the first caller run Build while other threads wait for it. Entering this
// function again from within Build would be undefined behaviour, which is why Build works on its
// own Core and not on the accessors.
Core& TheCore() {
    static Core core = Build();
    return core;
}

// Guards CppMap; hold it for as long as an iterator into the map is in use. Both are
// function-local statics, so they exist even when a static initialiser in another source file
// registers a type.
std::mutex& CppLock() {
    static std::mutex lock;
    return lock;
}
std::unordered_map<std::type_index, const Type*>& CppMap() {
    static std::unordered_map<std::type_index, const Type*> map;
    return map;
}

}  // namespace

namespace Types {

Module& CoreLibrary() { return *TheCore().module; }
const Type* Object() { return TheCore().object; }
const Type* Void() { return TheCore().voidType; }
const Type* Boolean() { return TheCore().boolean; }
const Type* Int32() { return TheCore().int32; }
const Type* Int64() { return TheCore().int64; }
const Type* Single() { return TheCore().single; }
const Type* Double() { return TheCore().doubleType; }
const Type* String() { return TheCore().string; }
const Type* TypeType() { return TheCore().type; }
const Type* ListDefinition() { return TheCore().list; }

// Positions count from 0 and are named T, T1, T2 and so on. Asking for 2 first also creates 0 and
// 1. The same position yields the same pointer each time, and the unique_ptr keeps that address
// fixed while the vector grows. These types belong to no module.
const Type* GenericParameter(int position) {
    static std::mutex lock;
    static std::vector<std::unique_ptr<Type>> params;
    std::lock_guard guard(lock);
    while (params.size() <= static_cast<size_t>(position)) {
        const auto n = params.size();
        params.push_back(std::make_unique<Type>(n == 0 ? "T" : "T" + std::to_string(n), nullptr));
        params.back()->Define().SetGenericParameter();
    }
    return params[static_cast<size_t>(position)].get();
}

const Type* FindByCppType(std::type_index type) {
    std::lock_guard lock(CppLock());
    auto it = CppMap().find(type);
    return it == CppMap().end() ? nullptr : it->second;
}

// A second registration for the same C++ type replaces the first, so a caller that wants to keep
// the earlier one has to ask FindByCppType beforehand.
void RegisterCppType(std::type_index cppType, const Type* type) {
    std::lock_guard lock(CppLock());
    CppMap()[cppType] = type;
}

}  // namespace Types

}  // namespace Noxum::Reflection
