#include "devtools/Noxum/Syntax/Lexer.hpp"

#include <unicode/uchar.h>

#include "devtools/Noxum/NoxumException.hpp"
#include "devtools/Noxum/Syntax/SyntaxDefinition.hpp"
#include "devtools/Noxum/Syntax/SyntaxTree.hpp"
#include "engine/Text/NumberParse.hpp"
#include "engine/Text/Utf16.hpp"

namespace Noxum::Syntax {

namespace {

// One UTF-16 unit at a time, as the runtime classifies chars: a surrogate half is neither.
bool IsWhiteSpace(char16_t c) { return u_isUWhiteSpace(c); }
bool IsLetter(char16_t c) { return u_isalpha(c); }
bool IsDigit(char16_t c) { return u_isdigit(c); }

SyntaxType SingleCharToken(char16_t c) {
    switch (c) {
        case u'+':
            return SyntaxType::PlusToken;
        case u'-':
            return SyntaxType::MinusToken;
        case u'*':
            return SyntaxType::MultiplyToken;
        case u'/':
            return SyntaxType::DivideToken;
        case u',':
            return SyntaxType::CommaToken;
        case u'.':
            return SyntaxType::DotToken;
        case u'$':
            return SyntaxType::DollarToken;
        case u'(':
            return SyntaxType::OpenParenthesisToken;
        case u')':
            return SyntaxType::CloseParenthesisToken;
        case u'<':
            return SyntaxType::OpenAngleBracketToken;
        case u'>':
            return SyntaxType::CloseAngleBracketToken;
        case u'[':
            return SyntaxType::OpenSquareBracketToken;
        case u']':
            return SyntaxType::CloseSquareBracketToken;
        case u'`':
            return SyntaxType::BackquoteToken;
        default:
            return SyntaxType::Invalid;
    }
}

}  // namespace

Lexer::Lexer(SyntaxTree* tree) : m_tree(tree), m_text(tree->Text16()) {}

char16_t Lexer::Peek(int offset) const {
    const auto at = static_cast<int64_t>(m_position) + offset;
    if (at < 0 || at >= static_cast<int64_t>(m_text.size())) return u'\0';
    return m_text[static_cast<size_t>(at)];
}

std::string Lexer::Slice(size_t start) const {
    return Engine::Utf16::ToUtf8(std::u16string_view(m_text).substr(start, m_position - start));
}

void Lexer::SkipWhiteSpace() {
    while (m_position < m_text.size() && IsWhiteSpace(m_text[m_position])) ++m_position;
}

SyntaxToken* Lexer::NextToken() {
    SkipWhiteSpace();
    m_start = m_position;
    m_kind = SyntaxType::Invalid;
    m_value = {};
    ReadToken();
    std::string text = Slice(m_start);
    SkipWhiteSpace();
    return m_tree->Make<SyntaxToken>(m_kind, static_cast<int32_t>(m_start), std::move(text),
                                     std::move(m_value));
}

void Lexer::ReadToken() {
    const char16_t c = Peek();
    if (c == u'\0') {
        m_kind = SyntaxType::EndOfFile;
        return;
    }
    if (c == u'"') return ReadString();
    if (c >= u'0' && c <= u'9') return ReadNumber();
    if (const auto single = SingleCharToken(c); single != SyntaxType::Invalid) {
        m_kind = single;
        ++m_position;
        return;
    }
    if (c == u'=') {
        if (Peek(1) == u'=') {
            m_kind = SyntaxType::EqualsEqualsToken;
            m_position += 2;
        } else {
            m_kind = SyntaxType::EqualsToken;
            ++m_position;
        }
        return;
    }
    if (c == u'_' || IsLetter(c)) return ReadIdentifierOrKeyword();
    throw NoxumException("Illegal character: " + Engine::Utf16::ToUtf8(std::u16string_view(&c, 1)));
}

void Lexer::ReadString() {
    ++m_position;
    m_builder.clear();
    for (;;) {
        const char16_t c = Peek();
        if (c == u'\0' || c == u'\n' || c == u'\r')
            throw NoxumException("Syntax Error: illegal string " + Engine::Utf16::ToUtf8(m_builder));
        if (c == u'"') {
            if (Peek(1) == u'"') {
                m_builder.push_back(u'"');
                m_position += 2;
                continue;
            }
            ++m_position;
            m_kind = SyntaxType::StringLiteral;
            m_value = Reflection::Value(Engine::Utf16::ToUtf8(m_builder));
            return;
        }
        m_builder.push_back(c);
        ++m_position;
    }
}

void Lexer::ReadNumber() {
    bool point = false;
    for (;;) {
        const char16_t c = Peek();
        if (c != u'\0' && IsDigit(c)) {
            ++m_position;
        } else if (c == u'.' && !point) {
            point = true;
            ++m_position;
        } else {
            break;
        }
    }
    const std::string slice = Slice(m_start);
    if (point) {
        const auto f = Engine::TryParseSingle(slice);
        if (!f) throw NoxumException("Syntax Error: illegal float number " + slice);
        m_kind = SyntaxType::FloatLiteral;
        m_value = Reflection::Value(*f);
    } else if (const auto i = Engine::TryParseInt32(slice)) {
        m_kind = SyntaxType::IntLiteral;
        m_value = Reflection::Value(*i);
    } else if (const auto l = Engine::TryParseInt64(slice)) {
        m_kind = SyntaxType::LongLiteral;
        m_value = Reflection::Value(*l);
    } else {
        throw NoxumException("Syntax Error: illegal number " + slice);
    }
}

void Lexer::ReadIdentifierOrKeyword() {
    while (m_position < m_text.size()) {
        const char16_t c = m_text[m_position];
        if (c != u'_' && !IsLetter(c) && !IsDigit(c)) break;
        ++m_position;
    }
    const std::string slice = Slice(m_start);
    SyntaxType keyword;
    if (SyntaxDefinition::TryGetKeywordSyntaxType(slice, keyword)) {
        m_kind = keyword;
        if (keyword == SyntaxType::TrueKeyword) m_value = Reflection::Value(true);
        if (keyword == SyntaxType::FalseKeyword) m_value = Reflection::Value(false);
    } else {
        m_kind = SyntaxType::IdentifierToken;
    }
}

}  // namespace Noxum::Syntax
