#pragma once
// One parsed line of the expression language: its text, its tokens (EndOfFile last), its
// root expression and a parent map made on first use. The tree owns every node.
//
// The line comes from outside (a developer's console or a remote peer), so Parse bounds it:
// at most MaxTextLength UTF-16 units and a syntax tree at most MaxDepth levels high; past
// either it fails like any other syntax error, never by running out of stack.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "devtools/Noxum/Syntax/SyntaxNode.hpp"

namespace Noxum::Syntax {

class SyntaxTree {
public:
    static constexpr size_t MaxTextLength = 64 * 1024;
    static constexpr int MaxDepth = 200;

    // Lexes and parses; throws NoxumException with the syntax error's message.
    static std::unique_ptr<SyntaxTree> Parse(std::string_view text);

    const std::string& Text() const { return m_text; }
    const std::u16string& Text16() const { return m_text16; }
    ExpressionSyntax* Root() const { return m_root; }
    const std::vector<SyntaxToken*>& Tokens() const { return m_tokens; }

    // The parent of a node of this tree, nullptr for the root. Throws std::out_of_range for
    // a node that is not in the tree.
    SyntaxNode* GetParent(const SyntaxNode* node);

    template <class T, class... A>
    T* Make(A&&... args) {
        auto node = std::make_unique<T>(this, std::forward<A>(args)...);
        T* raw = node.get();
        m_nodes.push_back(std::move(node));
        return raw;
    }

    explicit SyntaxTree(std::string_view text);
    SyntaxTree(const SyntaxTree&) = delete;
    SyntaxTree& operator=(const SyntaxTree&) = delete;

private:
    friend class Parser;
    std::string m_text;
    std::u16string m_text16;
    std::vector<std::unique_ptr<SyntaxNode>> m_nodes;
    std::vector<SyntaxToken*> m_tokens;
    ExpressionSyntax* m_root = nullptr;
    std::unordered_map<const SyntaxNode*, SyntaxNode*> m_parents;
    bool m_parentsBuilt = false;
};

}  // namespace Noxum::Syntax
