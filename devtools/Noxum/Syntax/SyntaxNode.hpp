/*
 * Declares the node classes that the parser links into a tree and the evaluator works on. Each
 * class holds typed pointers to its parts and hands out the same parts through GetChildren, so
 * code such as the parser's height calculation can walk a tree without knowing the classes; a part
 * added to a class has to appear in both. Callers choose their casts by the answer of Type().
 * Expressions also carry a NodeResolution, which lets a tree that is evaluated again reuse what
 * was found before.
 */
#pragma once
// Syntax nodes of the expression language. Every node (tokens included) belongs to one
// SyntaxTree, which owns it; nodes point to their children with plain pointers. The
// evaluator writes each evaluated node's value, and on expressions the type-or-namespace
// record and symbol, back into the nodes.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "devtools/Noxum/Reflection/Value.hpp"
#include "devtools/Noxum/Syntax/SyntaxType.hpp"

namespace Noxum {
// Forward declarations are enough for the members below: a shared_ptr may hold an incomplete type,
// since its deleter is fixed where the object is handed over.
class TypeOrNamespace;
class Symbol;
namespace Reflection {
struct MethodInfo;
}
}  // namespace Noxum

namespace Noxum::Syntax {

class SyntaxTree;

class SyntaxNode {
public:
    explicit SyntaxNode(SyntaxTree* tree) : m_tree(tree) {}
    virtual ~SyntaxNode() = default;
    // Nodes refer to one another by address and belong to one tree, so a copy would have no owner
    // and would share its children with the original.
    SyntaxNode(const SyntaxNode&) = delete;
    SyntaxNode& operator=(const SyntaxNode&) = delete;

    SyntaxTree* GetSyntaxTree() const { return m_tree; }
    virtual SyntaxType Type() const = 0;
    // Type(), asked once: a node's type never changes, and evaluation asks it at every node.
    SyntaxType Kind() const {
        // Filled on first use and not in the constructor, where the virtual call would not reach
        // the derived class. The first call therefore writes to the node although the method is
        // const.
        if (!m_kindKnown) {
            m_kind = Type();
            m_kindKnown = true;
        }
        return m_kind;
    }
    // Children in source order, tokens included; absent optional parts are left out.
    virtual std::vector<SyntaxNode*> GetChildren() const = 0;
    // The tree's answer to GetParent(this).
    SyntaxNode* Parent() const;

    // Set by the evaluator (and, on tokens, the literal value).
    Reflection::Value Value;

    // Height of the subtree; the parser bounds it.
    int Depth = 1;

private:
    SyntaxTree* m_tree;
    mutable SyntaxType m_kind{};
    mutable bool m_kindKnown = false;
};

// A leaf of the tree: it has no children and keeps the default Depth of 1, the base from which the
// parser counts heights.
class SyntaxToken final : public SyntaxNode {
public:
    SyntaxToken(SyntaxTree* tree, SyntaxType type, int32_t position, std::string text,
                Reflection::Value value)
        : SyntaxNode(tree), m_type(type), Position(position), Text(std::move(text)) {
        Value = std::move(value);
    }
    SyntaxType Type() const override { return m_type; }
    std::vector<SyntaxNode*> GetChildren() const override { return {}; }
    // "(Kind, text, value)" with "~" for no value.
    std::string ToString() const;

private:
    SyntaxType m_type;

public:
    int32_t Position;  // in UTF-16 units
    // Can differ from the source text at Position, because IdentifierNameSyntax::SetText renames
    // the token in place.
    std::string Text;
};

// What the evaluator resolved at a node (names, records, the chosen overload), kept for the
// next evaluation of the same tree while the resolution generation and the context match.
struct NodeResolution {
    uint64_t Generation = 0;  // 0: nothing kept
    const void* Owner = nullptr;
    bool Complete = false;  // the outcome does not depend on live values
    // The shared pointers keep the resolved objects alive for as long as the node holds them.
    std::shared_ptr<Noxum::Symbol> Symbol;
    std::shared_ptr<Noxum::TypeOrNamespace> Record;
    std::shared_ptr<Noxum::TypeOrNamespace> From;  // the inner record the outcome came from
    // A record made from a value's type, kept for that type.
    const Reflection::Type* ValueType = nullptr;
    std::shared_ptr<Noxum::TypeOrNamespace> ValueRecord;
    // The overload chosen for a target type, binding flags and argument types.
    std::shared_ptr<const Reflection::MethodInfo> Method;
    // Describes, together with MethodFlags and ArgTypes, the call that Method was chosen for, so
    // the three have to change along with it. The types are plain pointers and are not kept alive
    // from here.
    const Reflection::Type* MethodType = nullptr;
    int MethodFlags = 0;
    std::vector<const Reflection::Type*> ArgTypes;
    // The argument array of a call, reused (emptied after each call); not reused by a nested
    // evaluation of the same node.
    std::vector<Reflection::Value> Args;
    bool ArgsInUse = false;
    // Methods replaced while a call of this node was under way, kept until it ends.
    std::vector<std::shared_ptr<const Reflection::MethodInfo>> RetiredMethods;
};

// Tokens, arguments and argument lists derive from SyntaxNode directly, so they have a value but
// no symbol, record or Resolution.
class ExpressionSyntax : public SyntaxNode {
public:
    using SyntaxNode::SyntaxNode;
    // The source name; only names and member accesses have one.
    virtual std::optional<std::string> Text() const { return std::nullopt; }
    // The type is written with its namespace because the member has the same name and hides the
    // class inside this scope. The same goes for Symbol.
    std::shared_ptr<Noxum::TypeOrNamespace> TypeOrNamespace;
    std::shared_ptr<Noxum::Symbol> Symbol;
    NodeResolution Resolution;
};

class IdentifierNameSyntax final : public ExpressionSyntax {
public:
    IdentifierNameSyntax(SyntaxTree* tree, SyntaxToken* identifier)
        : ExpressionSyntax(tree), Identifier(identifier) {}
    SyntaxType Type() const override { return SyntaxType::IdentifierName; }
    std::vector<SyntaxNode*> GetChildren() const override { return {Identifier}; }
    std::optional<std::string> Text() const override { return Identifier->Text; }
    // Writes into the token, so Text() here and on an enclosing member access gives the new name
    // at once. The old name is not kept.
    void SetText(std::string text) { Identifier->Text = std::move(text); }
    SyntaxToken* Identifier;
};

class LiteralExpressionSyntax final : public ExpressionSyntax {
public:
    // The node's value is its token's from the start.
    LiteralExpressionSyntax(SyntaxTree* tree, SyntaxToken* token)
        : ExpressionSyntax(tree), LiteralSyntaxToken(token) {
        Value = token->Value;
    }
    // Reports the token's type and not one of its own. The parser relies on this when it tests a
    // node with IsLiteral and then casts it to this class.
    SyntaxType Type() const override { return LiteralSyntaxToken->Type(); }
    std::vector<SyntaxNode*> GetChildren() const override { return {LiteralSyntaxToken}; }
    SyntaxToken* LiteralSyntaxToken;
};

// Stands for a keyword the parser has just read. It does not remain on its own: the parser wraps
// it in the node for the finished construct, where it is the first child.
class KeywordExpressionSyntax final : public ExpressionSyntax {
public:
    KeywordExpressionSyntax(SyntaxTree* tree, SyntaxToken* token)
        : ExpressionSyntax(tree), KeywordToken(token) {}
    SyntaxType Type() const override { return SyntaxType::KeywordExpression; }
    std::vector<SyntaxNode*> GetChildren() const override { return {KeywordToken}; }
    SyntaxToken* KeywordToken;
};

// The operator is a minus or a backquote. The operand is the whole expression after it, so `-a.b`
// applies the minus to `a.b`.
class UnaryExpressionSyntax final : public ExpressionSyntax {
public:
    UnaryExpressionSyntax(SyntaxTree* tree, SyntaxToken* op, ExpressionSyntax* operand)
        : ExpressionSyntax(tree), Operator(op), Operand(operand) {}
    SyntaxType Type() const override { return SyntaxType::UnaryExpression; }
    std::vector<SyntaxNode*> GetChildren() const override { return {Operator, Operand}; }
    SyntaxToken* Operator;
    ExpressionSyntax* Operand;
};

class StringInterpolationExpressionSyntax final : public ExpressionSyntax {
public:
    StringInterpolationExpressionSyntax(SyntaxTree* tree, SyntaxToken* dollar,
                                        LiteralExpressionSyntax* literal)
        : ExpressionSyntax(tree), DollarToken(dollar), StringLiteral(literal) {}
    SyntaxType Type() const override { return SyntaxType::StringInterpolationExpression; }
    std::vector<SyntaxNode*> GetChildren() const override {
        // A null literal has to be left out, since the parser reads the Depth of each child
        // without a null check.
        if (StringLiteral) return {DollarToken, StringLiteral};
        return {DollarToken};
    }
    SyntaxToken* DollarToken;
    LiteralExpressionSyntax* StringLiteral;  // may be null
};

class OutExpressionSyntax final : public ExpressionSyntax {
public:
    OutExpressionSyntax(SyntaxTree* tree, KeywordExpressionSyntax* keyword, IdentifierNameSyntax* identifier)
        : ExpressionSyntax(tree), OutKeyword(keyword), Identifier(identifier) {}
    SyntaxType Type() const override { return SyntaxType::OutExpression; }
    std::vector<SyntaxNode*> GetChildren() const override { return {OutKeyword, Identifier}; }
    KeywordExpressionSyntax* OutKeyword;
    IdentifierNameSyntax* Identifier;
};

class MemberAccessExpressionSyntax final : public ExpressionSyntax {
public:
    MemberAccessExpressionSyntax(SyntaxTree* tree, ExpressionSyntax* expression, SyntaxToken* dot,
                                 IdentifierNameSyntax* name)
        : ExpressionSyntax(tree), Expression(expression), OperatorToken(dot), Name(name) {}
    SyntaxType Type() const override { return SyntaxType::MemberAccessExpression; }
    std::vector<SyntaxNode*> GetChildren() const override { return {Expression, OperatorToken, Name}; }
    std::optional<std::string> Text() const override {
        // Builds the dotted name from the left: for `a.b.c` the inner node gives "a.b" and ".c" is
        // added. A left side without a name counts as empty, so `f().x` gives ".x".
        return Expression->Text().value_or(std::string()) + "." + Name->Identifier->Text;
    }
    ExpressionSyntax* Expression;
    SyntaxToken* OperatorToken;
    IdentifierNameSyntax* Name;
};

// Gives the elements of a list one common type whatever expression they hold, at the cost of one
// more level of height.
class ArgumentSyntax final : public SyntaxNode {
public:
    ArgumentSyntax(SyntaxTree* tree, ExpressionSyntax* expression)
        : SyntaxNode(tree), Expression(expression) {}
    SyntaxType Type() const override { return SyntaxType::Argument; }
    std::vector<SyntaxNode*> GetChildren() const override { return {Expression}; }
    ExpressionSyntax* Expression;
};

// Items alternating with their separator tokens: item, comma, item, ...
template <class T>
class SeparatedSyntaxList {
public:
    // Two items with their comma are 3 entries, and (3 + 1) / 2 = 2. An empty list gives 0, and a
    // trailing comma adds no item: 2 entries give 1.
    int Count() const { return static_cast<int>((m_list.size() + 1) / 2); }
    // Item i is entry 2 * i. Past the end at() throws std::out_of_range, and so it does for a
    // negative i, which becomes a huge size_t. The cast is unchecked and needs a T at each even
    // entry.
    T* operator[](int i) const { return static_cast<T*>(m_list.at(static_cast<size_t>(2 * i))); }
    SyntaxToken* GetSeparator(int i) const {
        // A separator counts only between two items, so valid indexes run from 0 to Count() - 2. A
        // trailing comma can be reached through GetWithSeparators alone.
        if (i < 0 || i >= Count() - 1)
            throw std::out_of_range(
                "Specified argument was out of the range of valid values. (Parameter 'index')");
        return static_cast<SyntaxToken*>(m_list[static_cast<size_t>(2 * i + 1)]);
    }
    const std::vector<SyntaxNode*>& GetWithSeparators() const { return m_list; }
    // Does not check the alternation. The caller must start with an item and add commas and items
    // in turn, because the index arithmetic and the casts depend on it.
    void Add(SyntaxNode* node) { m_list.push_back(node); }

    // Enumerates the elements, separators left out.
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = T**;
        using reference = T*;
        Iterator() = default;
        // Keeps an index and not an element address, so it survives growth of the vector, but an
        // end() taken before an Add no longer marks the end. The list must outlive its iterators.
        Iterator(const std::vector<SyntaxNode*>* list, size_t at) : m_list(list), m_at(at) {}
        T* operator*() const { return static_cast<T*>((*m_list)[m_at]); }
        Iterator& operator++() {
            // Clamped so that the last step lands exactly on end(): with 3 entries the positions
            // are 0, 2, 3. Unclamped, the last would be 4, which never equals end(), and a loop
            // would run past the vector.
            m_at = std::min(m_at + 2, m_list->size());
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        // Compares positions only, so both iterators must come from the same list. From C++20 on,
        // != is derived from this operator.
        bool operator==(const Iterator& other) const { return m_at == other.m_at; }

    private:
        const std::vector<SyntaxNode*>* m_list = nullptr;
        size_t m_at = 0;
    };
    Iterator begin() const { return Iterator(&m_list, 0); }
    Iterator end() const { return Iterator(&m_list, m_list.size()); }

private:
    std::vector<SyntaxNode*> m_list;
};

// Made empty and filled by the parser afterwards, unlike the nodes that take their parts in the
// constructor. Depth stays at 1 until the parser has read the closing bracket and sets it.
class ArgumentListSyntax : public SyntaxNode {
public:
    using SyntaxNode::SyntaxNode;
    SeparatedSyntaxList<ArgumentSyntax> Arguments;
    int Count() const { return Arguments.Count(); }
    // Per argument its type (see the subclasses); nullptr for none.
    virtual std::vector<const Reflection::Type*> GetArgumentTypes() const;
};

class ParenthesisedArgumentListSyntax final : public ArgumentListSyntax {
public:
    using ArgumentListSyntax::ArgumentListSyntax;
    SyntaxType Type() const override { return SyntaxType::ArgumentList; }
    std::vector<SyntaxNode*> GetChildren() const override;
    // Null until the parser has eaten the bracket. A list that was parsed without an error has
    // both set, because a missing bracket throws.
    SyntaxToken* OpenParenToken = nullptr;
    SyntaxToken* CloseParenToken = nullptr;
};

class GenericArgumentListSyntax final : public ArgumentListSyntax {
public:
    using ArgumentListSyntax::ArgumentListSyntax;
    SyntaxType Type() const override { return SyntaxType::GenericArgumentList; }
    std::vector<SyntaxNode*> GetChildren() const override;
    // The first type of each argument's type-or-namespace record.
    std::vector<const Reflection::Type*> GetArgumentTypes() const override;
    SyntaxToken* OpenAngleBracketToken = nullptr;
    SyntaxToken* CloseAngleBracketToken = nullptr;
};

// Not final, as the generic call derives from it. Code that handles calls has to accept both type
// values, InvocationExpression and GenericInvocationExpression, before casting to this class.
class InvocationExpressionSyntax : public ExpressionSyntax {
public:
    InvocationExpressionSyntax(SyntaxTree* tree, ExpressionSyntax* expression,
                               ParenthesisedArgumentListSyntax* args)
        : ExpressionSyntax(tree), Expression(expression), ParenthesisedArgumentList(args) {}
    SyntaxType Type() const override { return SyntaxType::InvocationExpression; }
    std::vector<SyntaxNode*> GetChildren() const override { return {Expression, ParenthesisedArgumentList}; }
    std::vector<const Reflection::Type*> GetArgumentTypes() const {
        return ParenthesisedArgumentList->GetArgumentTypes();
    }
    ExpressionSyntax* Expression;
    ParenthesisedArgumentListSyntax* ParenthesisedArgumentList;
};

class GenericInvocationExpressionSyntax final : public InvocationExpressionSyntax {
public:
    GenericInvocationExpressionSyntax(SyntaxTree* tree, ExpressionSyntax* expression,
                                      GenericArgumentListSyntax* generic,
                                      ParenthesisedArgumentListSyntax* args)
        : InvocationExpressionSyntax(tree, expression, args), GenericArgumentList(generic) {}
    SyntaxType Type() const override { return SyntaxType::GenericInvocationExpression; }
    std::vector<SyntaxNode*> GetChildren() const override {
        // Replaces the base class's list, which would leave out the generic arguments, and puts
        // them between callee and arguments to keep source order.
        return {Expression, GenericArgumentList, ParenthesisedArgumentList};
    }
    std::vector<const Reflection::Type*> GetGenericArgumentTypes() const {
        return GenericArgumentList->GetArgumentTypes();
    }
    GenericArgumentListSyntax* GenericArgumentList;
};

// Takes a single key expression where a call takes a list. Repeated indexing nests to the left:
// `a[b][c]` has the node for `a[b]` as its Expression.
class IndexAccessExpressionSyntax final : public ExpressionSyntax {
public:
    IndexAccessExpressionSyntax(SyntaxTree* tree, ExpressionSyntax* expression, SyntaxToken* open,
                                ExpressionSyntax* key, SyntaxToken* close)
        : ExpressionSyntax(tree),
          Expression(expression),
          OpenSquareBracket(open),
          Key(key),
          CloseSquareBracket(close) {}
    SyntaxType Type() const override { return SyntaxType::IndexAccessExpression; }
    std::vector<SyntaxNode*> GetChildren() const override {
        return {Expression, OpenSquareBracket, Key, CloseSquareBracket};
    }
    ExpressionSyntax* Expression;
    SyntaxToken* OpenSquareBracket;
    ExpressionSyntax* Key;
    SyntaxToken* CloseSquareBracket;  // whatever token followed the key
};

// Left is the expression read before the equals sign, such as a name or a member access. In a
// declaration its Text() supplies the variable name.
class AssignmentExpressionSyntax final : public ExpressionSyntax {
public:
    AssignmentExpressionSyntax(SyntaxTree* tree, ExpressionSyntax* left, SyntaxToken* equals,
                               ExpressionSyntax* right)
        : ExpressionSyntax(tree), Left(left), EqualsToken(equals), Right(right) {}
    SyntaxType Type() const override { return SyntaxType::AssignmentExpression; }
    std::vector<SyntaxNode*> GetChildren() const override { return {Left, EqualsToken, Right}; }
    ExpressionSyntax* Left;
    SyntaxToken* EqualsToken;
    ExpressionSyntax* Right;
};

// Keeps what follows `new` as an ordinary call node and reads the type and the arguments out of
// it: for `new A(1)` the callee `A` is the type expression. The accessors below follow the one
// MethodExpression pointer and store nothing themselves.
class ConstructorExpressionSyntax final : public ExpressionSyntax {
public:
    ConstructorExpressionSyntax(SyntaxTree* tree, KeywordExpressionSyntax* newKeyword,
                                InvocationExpressionSyntax* method)
        : ExpressionSyntax(tree), New(newKeyword), MethodExpression(method) {}
    SyntaxType Type() const override { return SyntaxType::ConstructorExpression; }
    std::vector<SyntaxNode*> GetChildren() const override {
        if (MethodExpression) return {New, MethodExpression};
        return {New};
    }
    // The callee of the method expression (null without one).
    ExpressionSyntax* TypeExpression() const {
        return MethodExpression ? MethodExpression->Expression : nullptr;
    }
    ParenthesisedArgumentListSyntax* ArgumentList() const {
        return MethodExpression ? MethodExpression->ParenthesisedArgumentList : nullptr;
    }
    // Only when the method expression is a generic invocation.
    GenericArgumentListSyntax* GenericArgumentList() const;
    // Empty for `new A` without an argument list.
    std::vector<const Reflection::Type*> GetArgumentTypes() const {
        auto* list = ArgumentList();
        return list ? list->GetArgumentTypes() : std::vector<const Reflection::Type*>{};
    }
    // Renames the type's name node to "Name`N" (N generic arguments).
    void ResolveGenericTypeName();

    KeywordExpressionSyntax* New;
    InvocationExpressionSyntax* MethodExpression;  // plain or generic; may be null
};

// The parser demands both parentheses and an expression between them, so a parsed node has no null
// part and GetChildren needs no check.
class TypeOfExpressionSyntax final : public ExpressionSyntax {
public:
    TypeOfExpressionSyntax(SyntaxTree* tree, KeywordExpressionSyntax* keyword, SyntaxToken* open,
                           ExpressionSyntax* type, SyntaxToken* close)
        : ExpressionSyntax(tree),
          TypeOfKeywordToken(keyword),
          OpenParenthesisToken(open),
          TypeExpression(type),
          CloseParenthesisToken(close) {}
    SyntaxType Type() const override { return SyntaxType::TypeOfExpression; }
    std::vector<SyntaxNode*> GetChildren() const override {
        return {TypeOfKeywordToken, OpenParenthesisToken, TypeExpression, CloseParenthesisToken};
    }
    KeywordExpressionSyntax* TypeOfKeywordToken;
    SyntaxToken* OpenParenthesisToken;
    ExpressionSyntax* TypeExpression;
    SyntaxToken* CloseParenthesisToken;
};

class DeclarationExpressionSyntax final : public ExpressionSyntax {
public:
    DeclarationExpressionSyntax(SyntaxTree* tree, KeywordExpressionSyntax* keyword,
                                AssignmentExpressionSyntax* assignment)
        : ExpressionSyntax(tree), VarKeywordToken(keyword), AssignmentExpression(assignment) {}
    SyntaxType Type() const override { return SyntaxType::DeclarationExpression; }
    std::vector<SyntaxNode*> GetChildren() const override {
        if (AssignmentExpression) return {VarKeywordToken, AssignmentExpression};
        return {VarKeywordToken};
    }
    std::optional<std::string> VariableName() const {
        // Gives "x" for `var x = 1`. It is nullopt for `var x`, which has no assignment, and also
        // when the left side is an expression without a source name.
        return AssignmentExpression ? AssignmentExpression->Left->Text() : std::nullopt;
    }
    KeywordExpressionSyntax* VarKeywordToken;
    AssignmentExpressionSyntax* AssignmentExpression;  // may be null
};

// Holds the operand as a general expression: `using A.B` has a member access here, whose Text()
// gives "A.B".
class UsingExpressionSyntax final : public ExpressionSyntax {
public:
    UsingExpressionSyntax(SyntaxTree* tree, KeywordExpressionSyntax* keyword, ExpressionSyntax* expression)
        : ExpressionSyntax(tree), UsingKeywordToken(keyword), Expression(expression) {}
    SyntaxType Type() const override { return SyntaxType::UsingExpression; }
    std::vector<SyntaxNode*> GetChildren() const override { return {UsingKeywordToken, Expression}; }
    KeywordExpressionSyntax* UsingKeywordToken;
    ExpressionSyntax* Expression;
};

}  // namespace Noxum::Syntax
