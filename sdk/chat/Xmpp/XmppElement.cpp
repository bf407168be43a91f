#include "sdk/chat/Xmpp/XmppElement.hpp"

#include <strophe.h>

#include <cstring>
#include <pugixml.hpp>

#include "engine/Text/MarkupEscape.hpp"

namespace Zel::Chat::Xmpp {

namespace detail {
// Defined beside the classes they register.
void RegisterStanzaElements();
void RegisterExtensionElements();
}  // namespace detail

namespace {

void EnsureBuiltIns() {
    static std::once_flag once;
    std::call_once(once, [] {
        detail::RegisterStanzaElements();
        detail::RegisterExtensionElements();
    });
}

bool IsNamespaceDeclaration(std::string_view name) { return name == "xmlns" || name.starts_with("xmlns:"); }

// Markup characters become references; so do the white space characters that a parser
// would normalise (CR everywhere, tab and line feed inside attribute values), so that
// what is written reads back unchanged.
void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char* reference = nullptr;
        if (i < text.size()) {
            const char c = text[i];
            if (c == '\r') {
                reference = "&#13;";
            } else if (attribute && c == '\t') {
                reference = "&#9;";
            } else if (attribute && c == '\n') {
                reference = "&#10;";
            }
        }
        if (i == text.size() || reference) {
            out += Engine::EscapeMarkup(text.substr(start, i - start), "&apos;");
            if (reference) out += reference;
            start = i + 1;
        }
    }
}

}  // namespace

XmppElement::XmppElement(std::string ns, std::string name)
    : m_namespace(std::move(ns)), m_name(std::move(name)) {}

std::optional<std::string> XmppElement::GetAttribute(std::string_view name) const {
    for (const auto& [key, value] : m_attributes) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

void XmppElement::SetAttribute(std::string_view name, std::optional<std::string> value) {
    for (auto it = m_attributes.begin(); it != m_attributes.end(); ++it) {
        if (it->first == name) {
            if (value) {
                it->second = std::move(*value);
            } else {
                m_attributes.erase(it);
            }
            return;
        }
    }
    if (value) {
        m_attributes.emplace_back(std::string(name), std::move(*value));
    }
}

std::string XmppElement::Text() const {
    std::string text;
    for (const auto& node : m_content) {
        if (const auto* part = std::get_if<std::string>(&node)) {
            text += *part;
        }
    }
    return text;
}

void XmppElement::SetText(std::string_view text) {
    std::erase_if(m_content, [](const auto& node) { return std::holds_alternative<std::string>(node); });
    if (!text.empty()) {
        m_content.insert(m_content.begin(), std::string(text));
    }
}

std::vector<XmppElementPtr> XmppElement::Children() const {
    std::vector<XmppElementPtr> children;
    for (const auto& node : m_content) {
        if (const auto* child = std::get_if<XmppElementPtr>(&node)) {
            children.push_back(*child);
        }
    }
    return children;
}

bool XmppElement::HasChildren() const {
    for (const auto& node : m_content) {
        if (std::holds_alternative<XmppElementPtr>(node)) {
            return true;
        }
    }
    return false;
}

XmppElementPtr XmppElement::AddChild(XmppElementPtr child) {
    if (child) {
        m_content.emplace_back(child);
    }
    return child;
}

XmppElementPtr XmppElement::AddChild(std::string_view name) { return AddChild(m_namespace, name); }

XmppElementPtr XmppElement::AddChild(std::string_view ns, std::string_view name) {
    return AddChild(XmppElementFactory::Create(ns, name));
}

XmppElementPtr XmppElement::FirstChild(std::string_view ns, std::string_view name) const {
    for (const auto& node : m_content) {
        if (const auto* child = std::get_if<XmppElementPtr>(&node)) {
            if ((*child)->Is(ns, name)) {
                return *child;
            }
        }
    }
    return nullptr;
}

void XmppElement::RemoveChildren(std::string_view ns, std::string_view name) {
    std::erase_if(m_content, [&](const auto& node) {
        const auto* child = std::get_if<XmppElementPtr>(&node);
        return child && (*child)->Is(ns, name);
    });
}

std::optional<std::string> XmppElement::ChildText(std::string_view name) const {
    if (auto child = FirstChild(name)) {
        return child->Text();
    }
    return std::nullopt;
}

void XmppElement::SetChildText(std::string_view name, std::optional<std::string> text) {
    if (!text) {
        RemoveChildren(m_namespace, name);
        return;
    }
    auto child = FirstChild(name);
    if (!child) {
        child = AddChild(name);
    }
    child->SetText(*text);
}

// ---- XML text ----

void XmppElement::WriteXml(std::string& out, const std::string* parentNamespace) const {
    out += '<';
    out += m_name;
    if (!parentNamespace || m_namespace != *parentNamespace) {
        out += " xmlns=\"";
        AppendEscaped(out, m_namespace, true);
        out += '"';
    }
    for (const auto& [key, value] : m_attributes) {
        out += ' ';
        out += key;
        out += "=\"";
        AppendEscaped(out, value, true);
        out += '"';
    }
    if (m_content.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    for (const auto& node : m_content) {
        if (const auto* child = std::get_if<XmppElementPtr>(&node)) {
            (*child)->WriteXml(out, &m_namespace);
        } else {
            AppendEscaped(out, std::get<std::string>(node), false);
        }
    }
    out += "</";
    out += m_name;
    out += '>';
}

std::string XmppElement::ToXml() const {
    std::string out;
    WriteXml(out, nullptr);
    return out;
}

// Reads parsed XML and libstrophe stanzas into elements, resolving namespaces.
class XmppElementBuilder {
public:
    using Prefixes = std::map<std::string, std::string, std::less<>>;

    static XmppElementPtr FromPugi(const pugi::xml_node& node, std::string_view inherited,
                                   const Prefixes& outer, size_t depth) {
        if (depth > MaxXmlDepth) {
            return nullptr;
        }
        Prefixes prefixes = outer;
        std::string defaultNs(inherited);
        for (const auto& attr : node.attributes()) {
            std::string_view key = attr.name();
            if (key == "xmlns") {
                defaultNs = attr.value();
            } else if (key.starts_with("xmlns:")) {
                prefixes[std::string(key.substr(6))] = attr.value();
            }
        }
        std::string_view qname = node.name();
        std::string ns = defaultNs;
        std::string_view local = qname;
        if (auto colon = qname.find(':'); colon != std::string_view::npos) {
            auto found = prefixes.find(qname.substr(0, colon));
            if (found == prefixes.end()) {
                return nullptr;
            }
            ns = found->second;
            local = qname.substr(colon + 1);
            // A qualified name has one colon and a non-empty local part.
            if (local.empty() || local.find(':') != std::string_view::npos) {
                return nullptr;
            }
        }
        auto element = XmppElementFactory::Create(ns, local);
        for (const auto& attr : node.attributes()) {
            if (!IsNamespaceDeclaration(attr.name())) {
                element->m_attributes.emplace_back(attr.name(), attr.value());
            }
        }
        for (const auto& child : node.children()) {
            switch (child.type()) {
                case pugi::node_element: {
                    // Unprefixed children inherit the default namespace in scope.
                    auto sub = FromPugi(child, defaultNs, prefixes, depth + 1);
                    if (!sub) {
                        return nullptr;
                    }
                    element->m_content.emplace_back(std::move(sub));
                    break;
                }
                case pugi::node_pcdata:
                case pugi::node_cdata:
                    AppendText(*element, child.value());
                    break;
                default:
                    break;
            }
        }
        return element;
    }

    static XmppElementPtr FromStrophe(xmpp_stanza_t* stanza, std::string_view inherited, size_t depth) {
        if (!stanza || !xmpp_stanza_is_tag(stanza) || depth > MaxXmlDepth) {
            return nullptr;
        }
        const char* name = xmpp_stanza_get_name(stanza);
        const char* declared = xmpp_stanza_get_ns(stanza);
        std::string ns = declared ? std::string(declared) : std::string(inherited);
        auto element = XmppElementFactory::Create(ns, name ? name : "");
        int count = xmpp_stanza_get_attribute_count(stanza);
        if (count > 0) {
            std::vector<const char*> pairs(static_cast<size_t>(count) * 2);
            int filled = xmpp_stanza_get_attributes(stanza, pairs.data(), static_cast<int>(pairs.size()));
            for (int i = 0; i + 1 < filled; i += 2) {
                if (pairs[i] && pairs[i + 1] && !IsNamespaceDeclaration(pairs[i])) {
                    element->m_attributes.emplace_back(pairs[i], pairs[i + 1]);
                }
            }
        }
        for (xmpp_stanza_t* child = xmpp_stanza_get_children(stanza); child;
             child = xmpp_stanza_get_next(child)) {
            if (xmpp_stanza_is_text(child)) {
                if (const char* text = xmpp_stanza_get_text_ptr(child)) {
                    AppendText(*element, text);
                }
            } else {
                auto sub = FromStrophe(child, ns, depth + 1);
                if (!sub) {
                    return nullptr;
                }
                element->m_content.emplace_back(std::move(sub));
            }
        }
        return element;
    }

    static void ToStrophe(const XmppElement& element, xmpp_ctx_t* ctx, xmpp_stanza_t* out,
                          std::string_view parentNamespace, bool root) {
        xmpp_stanza_set_name(out, element.m_name.c_str());
        if (root || element.m_namespace != parentNamespace) {
            xmpp_stanza_set_ns(out, element.m_namespace.c_str());
        }
        for (const auto& [key, value] : element.m_attributes) {
            xmpp_stanza_set_attribute(out, key.c_str(), value.c_str());
        }
        for (const auto& node : element.m_content) {
            xmpp_stanza_t* child = xmpp_stanza_new(ctx);
            if (const auto* sub = std::get_if<XmppElementPtr>(&node)) {
                ToStrophe(**sub, ctx, child, element.m_namespace, false);
            } else {
                const auto& text = std::get<std::string>(node);
                xmpp_stanza_set_text_with_size(child, text.data(), text.size());
            }
            xmpp_stanza_add_child(out, child);
            xmpp_stanza_release(child);
        }
    }

private:
    static void AppendText(XmppElement& element, std::string_view text) {
        if (!element.m_content.empty()) {
            if (auto* last = std::get_if<std::string>(&element.m_content.back())) {
                *last += text;
                return;
            }
        }
        element.m_content.emplace_back(std::string(text));
    }
};

XmppElementPtr XmppElement::FromXml(std::string_view text, std::string_view defaultNamespace) {
    if (text.size() > MaxXmlTextSize) {
        return nullptr;
    }
    // The parser is lenient about text around the root; a stanza has none.
    auto first = text.find_first_not_of(" \t\r\n");
    auto last = text.find_last_not_of(" \t\r\n");
    if (first == std::string_view::npos || text[first] != '<' || text[last] != '>') {
        return nullptr;
    }
    pugi::xml_document document;
    auto parsed = document.load_buffer(
        text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    if (!parsed) {
        return nullptr;
    }
    pugi::xml_node root;
    for (const auto& node : document.children()) {
        if (node.type() == pugi::node_element) {
            if (root) {
                return nullptr;
            }
            root = node;
        } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            return nullptr;
        }
    }
    if (!root) {
        return nullptr;
    }
    XmppElementBuilder::Prefixes prefixes{{"xml", "http://www.w3.org/XML/1998/namespace"}};
    return XmppElementBuilder::FromPugi(root, defaultNamespace, prefixes, 1);
}

_xmpp_stanza_t* XmppElement::ToStanza(_xmpp_ctx_t* ctx) const {
    xmpp_stanza_t* stanza = xmpp_stanza_new(ctx);
    if (!stanza) {
        return nullptr;
    }
    XmppElementBuilder::ToStrophe(*this, ctx, stanza, {}, true);
    return stanza;
}

XmppElementPtr XmppElement::FromStanza(_xmpp_stanza_t* stanza, std::string_view parentNamespace) {
    return XmppElementBuilder::FromStrophe(stanza, parentNamespace, 1);
}

// ---- factory ----

std::mutex& XmppElementFactory::Lock() {
    static std::mutex lock;
    return lock;
}

std::map<std::pair<std::string, std::string>, XmppElementFactory::Creator, std::less<>>&
XmppElementFactory::Table() {
    static std::map<std::pair<std::string, std::string>, Creator, std::less<>> table;
    return table;
}

void XmppElementFactory::Register(std::string ns, std::string name, Creator creator) {
    std::lock_guard guard(Lock());
    Table()[{std::move(ns), std::move(name)}] = std::move(creator);
}

XmppElementPtr XmppElementFactory::Create(std::string_view ns, std::string_view name) {
    EnsureBuiltIns();
    Creator creator;
    {
        std::lock_guard guard(Lock());
        auto found = Table().find(std::pair<std::string, std::string>(ns, name));
        if (found != Table().end()) {
            creator = found->second;
        }
    }
    if (creator) {
        if (auto element = creator()) {
            return element;
        }
    }
    return std::make_shared<XmppElement>(std::string(ns), std::string(name));
}

bool XmppElementFactory::IsRegistered(std::string_view ns, std::string_view name) {
    EnsureBuiltIns();
    std::lock_guard guard(Lock());
    return Table().contains(std::pair<std::string, std::string>(ns, name));
}

std::string BareAddress(std::string_view address) {
    return std::string(address.substr(0, address.find('/')));
}

}  // namespace Zel::Chat::Xmpp
