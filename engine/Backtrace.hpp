#pragma once
// Readable stack texts for "logged with message and stack trace": the text of the current
// call stack, and "Type: message" for a caught exception.

#include <exception>
#include <string>
#include <typeinfo>

namespace Engine {

// The call stack of the calling thread, one frame a line ("  at function (module+0xoff)"),
// innermost first, without this function's own frame and `skip` further frames. Function
// names of an executable appear only when it was linked with -rdynamic; other frames show
// their module and offset.
std::string CurrentBacktrace(int skip = 0);

// The readable form of a compiler type name ("std::runtime_error" for "St13runtime_error").
std::string DemangleTypeName(const char* mangled);
inline std::string TypeName(const std::type_info& type) { return DemangleTypeName(type.name()); }

// "Type: message" for the exception held by `error` (what() for std::exception; the text
// itself for a thrown std::string or C string); "" for a null pointer.
std::string DescribeException(std::exception_ptr error);

}  // namespace Engine
