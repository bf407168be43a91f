#include "devtools/Noxum/Evaluator.hpp"

#include "devtools/Noxum/Context.hpp"
#include "devtools/Noxum/NoxumException.hpp"
#include "devtools/Noxum/ObjDumper.hpp"
#include "devtools/Noxum/TypeOrNamespace.hpp"

namespace Noxum {

using namespace Reflection;
using namespace Syntax;

namespace {

// Implicit widening between the numeric kinds a value can hold, as the platform's late
// binder applies it to an indexer's key: Int32 to Int64, Single and Double; Int64 to Single
// and Double; Single to Double.
int NumericRank(const Type* type) {
    if (type == Types::Int32()) return 1;
    if (type == Types::Int64()) return 2;
    if (type == Types::Single()) return 3;
    if (type == Types::Double()) return 4;
    return 0;
}

bool Widens(const Type* from, const Type* to) {
    const int a = NumericRank(from), b = NumericRank(to);
    return a && b && a < b;
}

bool KeyConverts(const Type* from, const Type* to) {
    return TypeExtensions::CanChangeType(from, to) || Widens(from, to);
}

Value WidenNumber(const Value& value, const Type* to) {
    if (!Widens(value.IsNull() ? nullptr : value.GetType(), to)) return value;
    const double asDouble = value.IsInt32()   ? value.AsInt32()
                            : value.IsInt64() ? static_cast<double>(value.AsInt64())
                                              : static_cast<double>(value.AsSingle());
    if (to == Types::Int64()) return Value(static_cast<int64_t>(value.AsInt32()));
    if (to == Types::Single())
        return Value(value.IsInt64() ? static_cast<float>(value.AsInt64()) : static_cast<float>(asDouble));
    return Value(value.IsInt64() ? static_cast<double>(value.AsInt64()) : asDouble);
}

// The indexer the late binder would call for a key of that type: among the read accessors
// that take the key (exactly, by reference conversion or by numeric widening, further
// parameters optional), the most specific one, the first declared on a tie.
MethodPtr ChooseIndexer(const Type* type, const Type* keyType) {
    std::vector<MethodPtr> candidates;
    for (auto& m : Reflector::GetMethods(type, "get_Item", InstanceFlags)) {
        if (m->ContainsGenericParameters() || m->Parameters.empty()) continue;
        bool restOptional = true;
        for (size_t i = 1; i < m->Parameters.size(); ++i)
            restOptional &= m->Parameters[i].DefaultValue.has_value();
        if (restOptional && KeyConverts(keyType, m->Parameters[0].ParameterType)) candidates.push_back(m);
    }
    MethodPtr best;
    for (auto& c : candidates) {
        if (!best) {
            best = c;
            continue;
        }
        const Type* cp = c->Parameters[0].ParameterType;
        const Type* bp = best->Parameters[0].ParameterType;
        const bool cExact = cp == keyType, bExact = bp == keyType;
        if ((cExact && !bExact) || (!bExact && KeyConverts(cp, bp) && !KeyConverts(bp, cp))) best = c;
    }
    return best;
}

constexpr int MaxInterpolationNesting = 8;

[[noreturn]] void NullReference() {
    throw NoxumException("Object reference not set to an instance of an object.");
}

std::shared_ptr<TypeOrNamespace> RecordOfValue(const Value& value) {
    auto record = std::make_shared<TypeOrNamespace>();
    record->Types = std::vector<const Type*>{value.GetType()};
    record->Namespace = value.GetType()->Namespace();
    return record;
}

void TakeRuntimeType(TypeOrNamespace& record, const Value& value) {
    if (value.IsNull()) return;
    record.Types = std::vector<const Type*>{value.GetType()};
    record.Namespace = value.GetType()->Namespace();
}

bool IsInvocation(const SyntaxNode* node) {
    return node && (node->Kind() == SyntaxType::InvocationExpression ||
                    node->Kind() == SyntaxType::GenericInvocationExpression);
}

template <class T>
T* As(ExpressionSyntax* node) {
    return static_cast<T*>(node);
}

// The record of a value's type, kept at the node for as long as the type stays the same.
const std::shared_ptr<TypeOrNamespace>& ValueRecordAt(NodeResolution& r, const Value& value) {
    if (!r.ValueRecord || r.ValueType != value.GetType()) {
        r.ValueRecord = RecordOfValue(value);
        r.ValueType = value.GetType();
    }
    return r.ValueRecord;
}

// Stores `value` in `slot` unless it holds the same already (spares the reference count's
// atomic updates on every evaluation).
template <class T>
void Keep(std::shared_ptr<T>& slot, const std::shared_ptr<T>& value) {
    if (slot.get() != value.get() || slot.owner_before(value) || value.owner_before(slot)) slot = value;
}

}  // namespace

bool SameArgTypes(const std::vector<const Type*>& kept, const std::vector<Value>& args) {
    if (kept.size() != args.size()) return false;
    for (size_t i = 0; i < args.size(); ++i)
        if (kept[i] != args[i].GetType()) return false;
    return true;
}

bool NegateNumber(const Value& v, Value& out) {
    // Integer negation wraps, as 32-bit and 64-bit arithmetic does: the smallest value stays.
    if (v.IsInt32())
        out = Value(static_cast<int32_t>(0u - static_cast<uint32_t>(v.AsInt32())));
    else if (v.IsInt64())
        out = Value(static_cast<int64_t>(0ull - static_cast<uint64_t>(v.AsInt64())));
    else if (v.IsSingle())
        out = Value(-v.AsSingle());
    else if (v.IsDouble())
        out = Value(-v.AsDouble());
    else
        return false;
    return true;
}

EvaluationResult Evaluator::Evaluate(std::string_view text, std::unique_ptr<SyntaxTree>& tree) {
    tree.reset();
    if (text.empty()) return EvaluationResult::Void();
    auto parsed = SyntaxTree::Parse(text);
    EvaluationResult result = EvaluateExpression(parsed->Root());
    tree = std::move(parsed);
    return result;
}

EvaluationResult Evaluator::EvaluateExpression(ExpressionSyntax* node) {
    // Built in place and copied once into the node.
    EvaluationResult result = Dispatch(node);
    node->Value = result.Value;
    return result;
}

EvaluationResult Evaluator::Dispatch(ExpressionSyntax* node) {
    const SyntaxType type = node->Kind();
    if (IsLiteral(type))
        return EvaluationResult::Of(As<LiteralExpressionSyntax>(node)->LiteralSyntaxToken->Value);
    switch (type) {
        case SyntaxType::IdentifierName:
            return EvaluateIdentifierNameExpression(As<IdentifierNameSyntax>(node));
        case SyntaxType::MemberAccessExpression:
            return EvaluateMemberAccessExpression(As<MemberAccessExpressionSyntax>(node));
        case SyntaxType::InvocationExpression:
            return EvaluateInvocationExpression(As<InvocationExpressionSyntax>(node));
        case SyntaxType::GenericInvocationExpression:
            return EvaluateGenericInvocationExpression(As<GenericInvocationExpressionSyntax>(node));
        case SyntaxType::ConstructorExpression:
            return EvaluateConstructorExpression(As<ConstructorExpressionSyntax>(node));
        case SyntaxType::IndexAccessExpression:
            return EvaluateIndexAccessExpression(As<IndexAccessExpressionSyntax>(node));
        case SyntaxType::AssignmentExpression:
            return EvaluateAssignmentExpression(As<AssignmentExpressionSyntax>(node));
        case SyntaxType::DeclarationExpression:
            return EvaluateDeclarationExpression(As<DeclarationExpressionSyntax>(node));
        case SyntaxType::OutExpression:
            return EvaluateOutExpression(As<OutExpressionSyntax>(node));
        case SyntaxType::UsingExpression:
            return EvaluateUsingExpression(As<UsingExpressionSyntax>(node));
        case SyntaxType::TypeOfExpression:
            return EvaluateTypeOfExpression(As<TypeOfExpressionSyntax>(node));
        case SyntaxType::UnaryExpression:
            return EvaluateUnaryExpression(As<UnaryExpressionSyntax>(node));
        case SyntaxType::StringInterpolationExpression:
            return EvaluateStringInterpolationExpression(As<StringInterpolationExpressionSyntax>(node));
        default:
            throw NoxumException(std::string(ToString(type)) + " evaluation not supported");
    }
}

void Evaluator::Renew(NodeResolution& r, uint64_t generation) const {
    // The argument array and the chosen method may be in use by the call under way.
    std::vector<Value> args = std::move(r.Args);
    const bool inUse = r.ArgsInUse;
    std::vector<MethodPtr> retired = std::move(r.RetiredMethods);
    if (inUse && r.Method) retired.push_back(std::move(r.Method));
    r = NodeResolution{};
    r.Generation = generation;
    r.Owner = &m_context;
    r.Args = std::move(args);
    r.ArgsInUse = inUse;
    r.RetiredMethods = std::move(retired);
}

EvaluationResult Evaluator::EvaluateIdentifierNameExpression(IdentifierNameSyntax* node) {
    const std::string& name = node->Identifier->Text;
    NodeResolution& r = node->Resolution;
    if (!Fresh(r)) {
        Renew(r, ResolutionGeneration());
        r.Symbol = m_context.GetSymbol(name);
        if (!r.Symbol) {
            auto record = std::make_shared<TypeOrNamespace>();
            if (!m_context.TryLookupTypeOrNamespace(name, record->Namespace, record->Types)) {
                if (m_context.IsNamespace(name)) record->Namespace = name;
                record->Types = m_context.LookupTypes(name);
            }
            r.Record = std::move(record);
        }
    }
    if (const auto& symbol = r.Symbol) {
        Keep(node->Symbol, symbol);
        if (symbol->Type() == SymbolType::Variable) {
            const Value& value = static_cast<VariableSymbol&>(*symbol).Value;
            if (!value.IsNull()) Keep(node->TypeOrNamespace, ValueRecordAt(r, value));
            return EvaluationResult::Of(value);
        }
        return EvaluationResult::Of(LibraryTypes::Box(std::static_pointer_cast<FunctionSymbol>(symbol)));
    }
    node->TypeOrNamespace = r.Record;
    return EvaluationResult::Void();
}

bool Evaluator::StaticNameHolds(ExpressionSyntax* node) const {
    const NodeResolution& r = node->Resolution;
    if (!Fresh(r) || !node->Value.IsNull() || node->TypeOrNamespace != r.Record || !r.Record) return false;
    const SyntaxType type = node->Kind();
    if (type == SyntaxType::IdentifierName) return !r.Symbol;
    if (type != SyntaxType::MemberAccessExpression || !r.Complete) return false;
    ExpressionSyntax* inner = As<MemberAccessExpressionSyntax>(node)->Expression;
    return r.From == inner->TypeOrNamespace && StaticNameHolds(inner);
}

EvaluationResult Evaluator::EvaluateMemberAccessExpression(MemberAccessExpressionSyntax* node) {
    // A chain of type and namespace names resolved before, with nothing changed since: its
    // nodes already hold what evaluating them again would write.
    if (StaticNameHolds(node)) return EvaluationResult::Void();
    const EvaluationResult inner = EvaluateExpression(node->Expression);
    const std::string& name = node->Name->Identifier->Text;
    NodeResolution& r = node->Resolution;
    const uint64_t generation = ResolutionGeneration();
    if (!Fresh(r)) Renew(r, generation);

    if (inner.WithReturn) {
        if (inner.Value.IsNull()) NullReference();
        // The record names the member and the runtime type: the same for every value of a type.
        auto recordFor = [&](const Value& of) -> const std::shared_ptr<TypeOrNamespace>& {
            const Type* type = of.IsNull() ? nullptr : of.GetType();
            if (!r.ValueRecord || r.ValueType != type) {
                auto record = std::make_shared<TypeOrNamespace>();
                record->ToBindName = name;
                TakeRuntimeType(*record, of);
                r.ValueRecord = std::move(record);
                r.ValueType = type;
            }
            return r.ValueRecord;
        };
        if (IsInvocation(node->Parent())) {
            node->TypeOrNamespace = recordFor(inner.Value);
            return inner;
        }
        Value value;
        if (!ReflectionUtilities::TryGetMemberValue(inner.Value, name, value)) {
            node->TypeOrNamespace = recordFor(Value());
            throw NoxumException("Member '" + name + "' not found");
        }
        node->TypeOrNamespace = recordFor(value);
        return EvaluationResult::Of(std::move(value));
    }

    // Outcomes that depend only on names (no static member value read) are kept.
    if (r.Complete && r.From == node->Expression->TypeOrNamespace) {
        node->TypeOrNamespace = r.Record;
        return EvaluationResult::Void();
    }
    auto record = std::make_shared<TypeOrNamespace>();
    record->ToBindName = name;
    auto keep = [&] {
        r.Complete = true;
        r.From = node->Expression->TypeOrNamespace;
        r.Record = record;
    };
    static const TypeOrNamespace nothing;
    const TypeOrNamespace& in =
        node->Expression->TypeOrNamespace ? *node->Expression->TypeOrNamespace : nothing;
    const std::string full = in.Namespace.value_or(std::string()) + "." + name;
    auto found = m_context.LookupTypes(full);

    if (!in.HasTypes()) {
        record->Namespace = m_context.IsNamespace(full) ? std::optional<std::string>(full) : in.Namespace;
        record->Types = std::move(found);
        keep();
        node->TypeOrNamespace = std::move(record);
        return EvaluationResult::Void();
    }
    for (const Type* type : *in.Types) {
        Value value;
        if (ReflectionUtilities::TryGetMemberValue(type, name, value, nullptr)) {
            TakeRuntimeType(*record, value);
            node->TypeOrNamespace = std::move(record);
            return EvaluationResult::Of(std::move(value));
        }
    }
    record->Types = found.empty() ? in.Types : std::optional(std::move(found));
    record->Namespace = in.Namespace;
    keep();
    node->TypeOrNamespace = std::move(record);
    return EvaluationResult::Void();
}

namespace {
// Marks a node's argument array in use for one call and lets go of it after.
struct ArgsUse {
    NodeResolution& r;
    bool reuse;
    explicit ArgsUse(NodeResolution& resolution) : r(resolution), reuse(!resolution.ArgsInUse) {
        if (reuse) r.ArgsInUse = true;
    }
    ArgsUse(const ArgsUse&) = delete;
    ~ArgsUse() {
        if (!reuse) return;
        r.Args.clear();  // the call's arguments live no longer than the call
        r.ArgsInUse = false;
        r.RetiredMethods.clear();
    }
};
}  // namespace

EvaluationResult Evaluator::EvaluateInvocationExpression(InvocationExpressionSyntax* node) {
    NodeResolution& r = node->Resolution;
    std::vector<Value> ownArgs;
    const ArgsUse use(r);
    std::vector<Value>& args = use.reuse ? r.Args : ownArgs;
    EvaluateArgumentList(node->ParenthesisedArgumentList, args);
    return CallWithArguments(node, args);
}

EvaluationResult Evaluator::InvokeWithArguments(InvocationExpressionSyntax* node, std::vector<Value>& args) {
    const ArgsUse use(node->Resolution);
    return CallWithArguments(node, args);
}

EvaluationResult Evaluator::CallWithArguments(InvocationExpressionSyntax* node, std::vector<Value>& args) {
    NodeResolution& r = node->Resolution;
    const EvaluationResult callee = EvaluateExpression(node->Expression);

    if (auto& symbol = node->Expression->Symbol; symbol && symbol->Type() == SymbolType::Function)
        return EvaluationResult::Of(static_cast<FunctionSymbol&>(*symbol).MethodInfo->Invoke(Value(), args));

    std::vector<std::pair<size_t, std::shared_ptr<VariableSymbol>>> outs;
    const Type* variableType = LibraryTypes::VariableSymbol();
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].GetType() == variableType) {
            outs.emplace_back(i, std::static_pointer_cast<VariableSymbol>(args[i].Shared()));
            args[i] = Value();
        }
    }

    const TypeOrNamespace* record = node->Expression->TypeOrNamespace.get();
    static const std::string unnamed;
    const std::string& name = record && record->ToBindName ? *record->ToBindName : unnamed;
    // The overload chosen for the same record, target type and argument types is kept.
    // The method stays owned by the node while the call runs (a nested evaluation that renews
    // the node's resolution retires it instead of dropping it).
    auto choose = [&](const Type* type, BindingFlags flags) -> const MethodInfo* {
        if (!Fresh(r)) Renew(r, ResolutionGeneration());
        if (r.Method && r.Record.get() == record && r.MethodType == type &&
            r.MethodFlags == static_cast<int>(flags) && SameArgTypes(r.ArgTypes, args))
            return r.Method.get();
        MethodPtr chosen = TypeExtensions::GetMethod(type, name, flags, args);
        if (!chosen) return nullptr;
        if (r.ArgsInUse && r.Method) r.RetiredMethods.push_back(std::move(r.Method));
        r.Method = std::move(chosen);
        r.Record = node->Expression->TypeOrNamespace;
        r.MethodType = type;
        r.MethodFlags = static_cast<int>(flags);
        r.ArgTypes = TypeExtensions::GetTypes(args);
        return r.Method.get();
    };
    const MethodInfo* method = nullptr;
    Value target;
    if (callee.WithReturn && !callee.Value.IsNull()) {
        target = callee.Value;
        method = choose(target.GetType(), InstanceFlags);
    } else {
        if (!record || record->IsEmpty())
            throw NoxumException("Symbol '" + node->Expression->Text().value_or(std::string()) +
                                 "' not found");
        if (!record->HasTypes())
            throw NoxumException("No type found for '" + node->Expression->Text().value_or(std::string()) +
                                 "'");
        method = choose(record->FirstType(), StaticFlags);
    }
    if (!method)
        throw NoxumException("Method '" + TypeExtensions::FormatMethodName(name, args) + "' not found");

    EvaluationResult result = InvokeMethod(*method, target, args);
    for (auto& [index, variable] : outs) variable->Value = args[index];
    return result;
}

EvaluationResult Evaluator::EvaluateGenericInvocationExpression(GenericInvocationExpressionSyntax* node) {
    EvaluateArgumentList(node->GenericArgumentList);
    const auto genericTypes = node->GetGenericArgumentTypes();
    for (const Type* t : genericTypes)
        if (!t) throw NoxumException("A generic argument does not name a type");
    std::vector<Value> args = EvaluateArgumentList(node->ParenthesisedArgumentList);
    const EvaluationResult callee = EvaluateExpression(node->Expression);
    const auto argTypes = TypeExtensions::GetTypes(args);

    const TypeOrNamespace* record = node->Expression->TypeOrNamespace.get();
    const std::string name = record && record->ToBindName ? *record->ToBindName : std::string();
    MethodPtr method;
    Value target;
    if (callee.WithReturn && !callee.Value.IsNull()) {
        target = callee.Value;
        method =
            TypeExtensions::GetGenericMethod(target.GetType(), name, InstanceFlags, genericTypes, argTypes);
    } else if (record && record->Types) {
        // The answer for the last type counts.
        for (const Type* type : *record->Types)
            method = TypeExtensions::GetGenericMethod(type, name, StaticFlags, genericTypes, argTypes);
    }
    if (!method) throw NoxumException("Failed to find generic method: " + name);
    return InvokeMethod(*method, target, args);
}

EvaluationResult Evaluator::EvaluateConstructorExpression(ConstructorExpressionSyntax* node) {
    if (!node->MethodExpression) throw NoxumException("new needs a constructor call");
    GenericArgumentListSyntax* generic = node->GenericArgumentList();
    std::vector<const Type*> genericTypes;
    if (generic) {
        EvaluateArgumentList(generic);
        genericTypes = generic->GetArgumentTypes();
        for (const Type* t : genericTypes)
            if (!t) throw NoxumException("A generic argument does not name a type");
        node->ResolveGenericTypeName();
    }
    std::vector<Value> args = EvaluateArgumentList(node->ArgumentList());
    EvaluateExpression(node->TypeExpression());
    const auto argTypes = TypeExtensions::GetTypes(args);
    for (const Type* t : argTypes)
        if (!t) throw NoxumException("Value cannot be null. (Parameter 'types')");

    const auto& record = node->TypeExpression()->TypeOrNamespace;
    const ConstructorInfo* ctor = nullptr;
    if (record && record->Types) {
        for (const Type* type : *record->Types) {
            const Type* concrete = generic ? type->MakeGenericType(genericTypes) : type;
            node->TypeOrNamespace = record;
            if ((ctor = concrete->GetConstructor(argTypes))) break;
        }
    }
    if (!ctor) throw NoxumException("Constructor not found");
    // Missing trailing arguments take their declared defaults.
    for (size_t i = args.size(); i < ctor->Parameters.size(); ++i)
        args.push_back(ctor->Parameters[i].DefaultValue.value_or(Value()));
    return EvaluationResult::Of(ctor->Invoke(args));
}

EvaluationResult Evaluator::EvaluateIndexAccessExpression(IndexAccessExpressionSyntax* node) {
    const EvaluationResult target = EvaluateExpression(node->Expression);
    if (target.Value.IsNull()) NullReference();
    const EvaluationResult key = EvaluateExpression(node->Key);
    const Type* type = target.Value.GetType();
    if (type->IsArray()) {
        if (!key.Value.IsInt32())
            throw NoxumException(
                "Object of type '" +
                (key.Value.IsNull() ? std::string("null") : key.Value.GetType()->FullName()) +
                "' cannot be converted to type 'System.Int32'.");
        const auto& items = static_cast<ArrayObject*>(target.Value.Shared().get())->Items;
        const int32_t i = key.Value.AsInt32();
        if (i < 0 || static_cast<size_t>(i) >= items.size())
            throw NoxumException("Index was outside the bounds of the array.");
        return EvaluationResult::Of(items[static_cast<size_t>(i)]);
    }
    const Type* keyType = key.Value.IsNull() ? nullptr : key.Value.GetType();
    const MethodPtr getter = ChooseIndexer(type, keyType);
    if (!getter) throw NoxumException("Method '" + type->FullName() + ".Item' not found.");
    std::vector<Value> args{WidenNumber(key.Value, getter->Parameters[0].ParameterType)};
    return EvaluationResult::Of(TypeExtensions::Invoke(*getter, target.Value, args, true));
}

EvaluationResult Evaluator::EvaluateAssignmentExpression(AssignmentExpressionSyntax* node) {
    const EvaluationResult right = EvaluateExpression(node->Right);
    const Value& value = right.Value;
    if (node->Left->Kind() == SyntaxType::MemberAccessExpression) {
        auto* member = As<MemberAccessExpressionSyntax>(node->Left);
        const std::string& name = member->Name->Identifier->Text;
        const EvaluationResult inner = EvaluateExpression(member->Expression);
        if (inner.WithReturn) {
            if (inner.Value.IsNull()) NullReference();
            ReflectionUtilities::SetValue(inner.Value, name, value);
        } else {
            const auto& record = member->Expression->TypeOrNamespace;
            if (!record || !record->HasTypes())
                throw NoxumException("No type found for '" +
                                     member->Expression->Text().value_or(std::string()) + "'");
            ReflectionUtilities::SetValue(record->FirstType(), name, value, nullptr);
        }
    } else if (node->Left->Kind() == SyntaxType::IdentifierName) {
        m_context.SetVariable(As<IdentifierNameSyntax>(node->Left)->Identifier->Text, value);
    }
    return EvaluationResult::Of(value);
}

EvaluationResult Evaluator::EvaluateDeclarationExpression(DeclarationExpressionSyntax* node) {
    if (!node->AssignmentExpression) throw NoxumException("var needs an assignment");
    const auto name = node->VariableName();
    if (!name) throw NoxumException("Value cannot be null. (Parameter 'key')");
    m_context.SetVariable(*name, Value());
    const EvaluationResult assigned = EvaluateExpression(node->AssignmentExpression);
    return EvaluationResult::Of(LibraryTypes::Box(assigned));
}

EvaluationResult Evaluator::EvaluateOutExpression(OutExpressionSyntax* node) {
    return EvaluationResult::Of(
        LibraryTypes::Box(m_context.SetVariable(node->Identifier->Identifier->Text, Value())));
}

EvaluationResult Evaluator::EvaluateUsingExpression(UsingExpressionSyntax* node) {
    const auto text = node->Expression->Text();
    if (text && !text->empty() && m_context.IsNamespace(*text)) m_context.UsingNameSpace(*text);
    return EvaluationResult::Void();
}

EvaluationResult Evaluator::EvaluateTypeOfExpression(TypeOfExpressionSyntax* node) {
    EvaluateExpression(node->TypeExpression);
    const auto& record = node->TypeExpression->TypeOrNamespace;
    if (!record || !record->HasTypes())
        throw NoxumException("Type '" + node->TypeExpression->Text().value_or(std::string()) + "' not found");
    return EvaluationResult::Of(Value::TypeObject(record->FirstType()));
}

EvaluationResult Evaluator::EvaluateUnaryExpression(UnaryExpressionSyntax* node) {
    if (node->Operator->Kind() == SyntaxType::MinusToken) return EvaluateMinusUnaryExpression(node);
    return EvaluateBackquoteUnaryExpression(node);
}

EvaluationResult Evaluator::EvaluateMinusUnaryExpression(UnaryExpressionSyntax* node) {
    const Value v = EvaluateExpression(node->Operand).Value;
    if (v.IsNull()) NullReference();
    if (Value negated; NegateNumber(v, negated)) return EvaluationResult::Of(std::move(negated));
    const Type* operandType[] = {v.GetType()};
    for (const auto& m :
         TypeExtensions::GetMethods(v.GetType(), "op_UnaryNegation", StaticFlags, operandType, false)) {
        if (m->MemberAccess != Access::Public || m->Parameters.size() != 1) continue;
        std::vector<Value> args{v};
        return EvaluationResult::Of(m->Invoke(Value(), args));
    }
    return EvaluationResult::Of(Value());
}

EvaluationResult Evaluator::EvaluateBackquoteUnaryExpression(UnaryExpressionSyntax* node) {
    const Value v = EvaluateExpression(node->Operand).Value;
    return EvaluationResult::Of(Value(ObjDumper::Dump(v)));
}

EvaluationResult Evaluator::EvaluateStringInterpolationExpression(StringInterpolationExpressionSyntax* node) {
    if (!node->StringLiteral || !node->StringLiteral->LiteralSyntaxToken->Value.IsString())
        throw NoxumException("$ needs a string literal");
    const std::string& text = node->StringLiteral->LiteralSyntaxToken->Value.AsString();
    if (m_nesting >= MaxInterpolationNesting)
        throw NoxumException("Syntax Error: expression nested too deeply");

    std::string out;
    size_t done = 0;
    size_t from = 0;
    while ((from = text.find('{', from)) != std::string::npos) {
        // A hole: "{", at least one character other than a line feed, then the first "}".
        size_t close = std::string::npos;
        for (size_t k = from + 1; k < text.size() && text[k] != '\n'; ++k) {
            if (text[k] == '}' && k > from + 1) {
                close = k;
                break;
            }
        }
        if (close == std::string::npos) {
            ++from;
            continue;
        }
        out.append(text, done, from - done);
        std::unique_ptr<SyntaxTree> tree;
        ++m_nesting;
        struct Leave {
            int& n;
            ~Leave() { --n; }
        } leave{m_nesting};
        const EvaluationResult hole =
            Evaluate(std::string_view(text).substr(from + 1, close - from - 1), tree);
        out += hole.Value.ToString();
        done = from = close + 1;
    }
    out.append(text, done, std::string::npos);
    return EvaluationResult::Of(Value(std::move(out)));
}

std::vector<Value> Evaluator::EvaluateArgumentList(ArgumentListSyntax* list) {
    std::vector<Value> values;
    EvaluateArgumentList(list, values);
    return values;
}

void Evaluator::EvaluateArgumentList(ArgumentListSyntax* list, std::vector<Value>& values) {
    values.clear();
    values.reserve(static_cast<size_t>(list->Count()));
    for (int i = 0; i < list->Count(); ++i)
        values.push_back(EvaluateExpression(list->Arguments[i]->Expression).Value);
}

EvaluationResult Evaluator::InvokeMethod(const MethodInfo& method, const Value& target,
                                         std::vector<Value>& args) {
    Value result = TypeExtensions::Invoke(method, target, args, true);
    if (method.ReturnType == Types::Void()) return EvaluationResult::Void();
    return EvaluationResult::Of(std::move(result));
}

}  // namespace Noxum
