#pragma once
// The XMPP element model of the chat transports: an element with its namespace, local
// name, ordered attributes and ordered content (child elements and text). It converts to
// and from libstrophe's stanzas and XML text. An element factory keyed by (namespace,
// local name) makes every incoming element an object of the class registered for it, so
// that readers can ask for a "typed child": the first direct child of a given class.
//
// Outside XML (from the server or the WebSocket's XML-text path) is bounded: a text longer
// than the size cap or nesting deeper than the depth cap is refused (nullptr), as are
// malformed texts.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct _xmpp_stanza_t;
struct _xmpp_ctx_t;

namespace Zel::Chat::Xmpp {

inline constexpr const char* ClientNamespace = "jabber:client";

// Limits for XML that comes from outside.
inline constexpr size_t MaxXmlDepth = 64;
inline constexpr size_t MaxXmlTextSize = 4 * 1024 * 1024;

class XmppElement;
using XmppElementPtr = std::shared_ptr<XmppElement>;

class XmppElement {
public:
    XmppElement(std::string ns, std::string name);
    virtual ~XmppElement() = default;
    XmppElement(const XmppElement&) = delete;
    XmppElement& operator=(const XmppElement&) = delete;

    const std::string& Namespace() const { return m_namespace; }
    const std::string& Name() const { return m_name; }
    bool Is(std::string_view ns, std::string_view name) const { return m_namespace == ns && m_name == name; }

    // Attributes keep their first insertion order. "xmlns" is not an attribute here: the
    // namespace is written where it differs from the parent's.
    std::optional<std::string> GetAttribute(std::string_view name) const;
    std::string AttributeOrEmpty(std::string_view name) const {
        return GetAttribute(name).value_or(std::string());
    }
    bool HasAttribute(std::string_view name) const { return GetAttribute(name).has_value(); }
    // An absent value removes the attribute; empty text keeps an empty attribute.
    void SetAttribute(std::string_view name, std::optional<std::string> value);
    const std::vector<std::pair<std::string, std::string>>& Attributes() const { return m_attributes; }

    // The concatenated direct text of the element (child elements' text not included).
    std::string Text() const;
    // Replaces the direct text (placed before the child elements); children stay.
    void SetText(std::string_view text);

    // Direct child elements in document order.
    std::vector<XmppElementPtr> Children() const;
    bool HasChildren() const;
    // Appends a child and returns it. A child keeps its own namespace.
    XmppElementPtr AddChild(XmppElementPtr child);
    // Creates a child in this element's namespace through the factory.
    XmppElementPtr AddChild(std::string_view name);
    XmppElementPtr AddChild(std::string_view ns, std::string_view name);
    // First direct child with that name, in this element's namespace or in `ns`.
    XmppElementPtr FirstChild(std::string_view name) const { return FirstChild(m_namespace, name); }
    XmppElementPtr FirstChild(std::string_view ns, std::string_view name) const;
    void RemoveChildren(std::string_view ns, std::string_view name);

    // The first direct child of class T (a typed child).
    template <class T>
    std::shared_ptr<T> TypedChild() const {
        for (const auto& node : m_content) {
            if (const auto* child = std::get_if<XmppElementPtr>(&node)) {
                if (auto typed = std::dynamic_pointer_cast<T>(*child)) {
                    return typed;
                }
            }
        }
        return nullptr;
    }

    // Every direct child of class T, in document order.
    template <class T>
    std::vector<std::shared_ptr<T>> TypedChildren() const {
        std::vector<std::shared_ptr<T>> typed;
        for (const auto& node : m_content) {
            if (const auto* child = std::get_if<XmppElementPtr>(&node)) {
                if (auto one = std::dynamic_pointer_cast<T>(*child)) {
                    typed.push_back(std::move(one));
                }
            }
        }
        return typed;
    }

    // Text of the first child of that name in this element's namespace; absent without one.
    std::optional<std::string> ChildText(std::string_view name) const;
    // Writes the text of a child in this element's namespace: created on first use (appended)
    // and overwritten in place afterwards; an absent value removes the child.
    void SetChildText(std::string_view name, std::optional<std::string> text);

    // XML text of the element with its namespace declared on it, without XML declaration.
    std::string ToXml() const;
    // One element from XML text; nullptr when the text is malformed, holds more than one
    // root element, or passes the size or depth cap. The root's namespace is its own
    // declaration or `defaultNamespace`.
    static XmppElementPtr FromXml(std::string_view text, std::string_view defaultNamespace = ClientNamespace);

    // A new libstrophe stanza holding this element (the caller releases it).
    _xmpp_stanza_t* ToStanza(_xmpp_ctx_t* ctx) const;
    // The element of a libstrophe stanza; nullptr for a text node or past the depth cap.
    // `parentNamespace` is used when the stanza declares none.
    static XmppElementPtr FromStanza(_xmpp_stanza_t* stanza,
                                     std::string_view parentNamespace = ClientNamespace);

private:
    friend class XmppElementBuilder;
    // A null parent namespace (the root) always declares the element's namespace.
    void WriteXml(std::string& out, const std::string* parentNamespace) const;

    std::string m_namespace;
    std::string m_name;
    std::vector<std::pair<std::string, std::string>> m_attributes;
    std::vector<std::variant<XmppElementPtr, std::string>> m_content;
};

// Makes elements by (namespace, local name): the registered class, or a plain element.
class XmppElementFactory {
public:
    using Creator = std::function<XmppElementPtr()>;

    static void Register(std::string ns, std::string name, Creator creator);
    template <class T>
    static void Register(std::string ns, std::string name) {
        Register(std::move(ns), std::move(name), [] { return std::make_shared<T>(); });
    }
    static XmppElementPtr Create(std::string_view ns, std::string_view name);
    static bool IsRegistered(std::string_view ns, std::string_view name);

private:
    static std::mutex& Lock();
    static std::map<std::pair<std::string, std::string>, Creator, std::less<>>& Table();
};

// The part of an address before the first "/" (the bare address).
std::string BareAddress(std::string_view address);

}  // namespace Zel::Chat::Xmpp
