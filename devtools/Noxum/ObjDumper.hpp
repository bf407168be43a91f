#pragma once
// The process-wide text dumper of values, used by the dump built-in and the backquote
// prefix. Replaced through Context::RegisterDumper.

#include <functional>
#include <string>

#include "devtools/Noxum/Reflection/Value.hpp"

namespace Noxum {

class ObjDumper {
public:
    using DumperFn = std::function<std::string(const Reflection::Value&)>;

    // "null" for null, otherwise the value's text form.
    static std::string DefaultDump(const Reflection::Value& value);
    static std::string Dump(const Reflection::Value& value);
    static DumperFn Dumper();
    // An empty function is refused (std::invalid_argument naming "dumper").
    static void SetDumper(DumperFn dumper);
};

}  // namespace Noxum
