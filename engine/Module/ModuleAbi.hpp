#pragma once
// What a loadable module exports: one C function answering its table of entries, each a
// type name, a method name and a function without arguments.
//
//   static const QvnModuleEntry kEntries[] = {{"Zel.HotUpdate.HotUpdateManager", "Start", &Start}};
//   extern "C" QVN_MODULE_EXPORT const QvnModuleEntry* qvn_module_entries(size_t* count) {
//       *count = 1;
//       return kEntries;
//   }

#include <cstddef>

#define QVN_MODULE_EXPORT __attribute__((visibility("default")))

extern "C" {
struct QvnModuleEntry {
    const char* type;
    const char* method;
    void (*function)();
};
using QvnModuleEntriesFn = const QvnModuleEntry* (*)(size_t* count);
}

namespace Engine {
inline constexpr const char* kModuleEntriesSymbol = "qvn_module_entries";
}
