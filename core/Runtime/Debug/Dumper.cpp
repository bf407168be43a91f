#include "core/Runtime/Debug/Dumper.hpp"

#include <exception>
#include <vector>

#include "engine/Backtrace.hpp"
#include "engine/Log.hpp"
#include "engine/TypeRegistry.hpp"

namespace {

using Engine::Reflected;

std::string ShortName(std::type_index type) {
    if (auto info = Engine::TypeRegistry::FindByTypeIndex(type)) return info->shortName;
    std::string name = Engine::DemangleTypeName(type.name());
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

class Writer {
public:
    explicit Writer(std::string& out) : m_out(out) {}

    void Dump(const Reflected& x) {
        switch (x.kind) {
            case Reflected::Kind::Null:
                m_out += "null,";
                return;
            case Reflected::Kind::List:
                m_out += "[";
                for (const auto& item : x.items) Dump(item);
                m_out += "]";
                return;
            case Reflected::Kind::Value:
                m_out += x.text + ", ";
                return;
            case Reflected::Kind::String:
                m_out += "\"" + x.text + "\", ";
                return;
            case Reflected::Kind::Map:
                m_out += "{";
                for (const auto& [key, value] : x.pairs) {
                    m_out += "[";
                    Dump(key);
                    m_out += ":";
                    Dump(value);
                    m_out += "]";
                }
                m_out += "}";
                return;
            case Reflected::Kind::Object:
                DumpObject(x);
                return;
        }
    }

private:
    void DumpObject(const Reflected& x) {
        for (const void* seen : m_path)
            if (seen == x.object.get()) {
                m_out += "<cycle>, ";
                return;
            }
        if (static_cast<int>(m_path.size()) >= Dumper::MaxDepth) {
            m_out += "<...>, ";
            return;
        }
        const auto properties = Engine::TypeProperties::All(x.type);
        if (properties.empty() && !Engine::TypeRegistry::FindByTypeIndex(x.type)) {
            const std::string name = Engine::DemangleTypeName(x.type.name());
            Engine::Log::Warning("unsupport type: " + name);
            m_out += name + ", ";
            return;
        }
        m_path.push_back(x.object.get());
        m_out += "<" + ShortName(x.type) + ">{";
        for (const auto& p : properties) {
            m_out += p.name + ":";
            Reflected value;
            try {
                value = p.get(x.object.get());
            } catch (...) {
                m_out += "找不到值(属性),";
                continue;
            }
            Dump(value);
        }
        m_out += "}";
        m_path.pop_back();
    }

    std::string& m_out;
    std::vector<const void*> m_path;  // the objects being dumped, outermost first
};

}  // namespace

std::string Dumper::DumpAsString(const Engine::Reflected& obj, const std::string& hint) {
    // A text per call: a getter that dumps cannot clear the dump in progress.
    std::string text;
    text.reserve(1024);
    text += hint;
    try {
        Writer(text).Dump(obj);
    } catch (const std::exception& e) {
        text += std::string("Dump Failed: ") + e.what();
    }
    return text;
}
