#include "devtools/Noxum/ObjDumper.hpp"

#include <mutex>
#include <stdexcept>

namespace Noxum {

namespace {
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}
ObjDumper::DumperFn& Slot() {
    static ObjDumper::DumperFn dumper = &ObjDumper::DefaultDump;
    return dumper;
}
}  // namespace

std::string ObjDumper::DefaultDump(const Reflection::Value& value) {
    return value.IsNull() ? "null" : value.ToString();
}

std::string ObjDumper::Dump(const Reflection::Value& value) { return Dumper()(value); }

ObjDumper::DumperFn ObjDumper::Dumper() {
    std::lock_guard lock(Lock());
    return Slot();
}

void ObjDumper::SetDumper(DumperFn dumper) {
    if (!dumper) throw std::invalid_argument("Value cannot be null. (Parameter 'dumper')");
    std::lock_guard lock(Lock());
    Slot() = std::move(dumper);
}

}  // namespace Noxum
