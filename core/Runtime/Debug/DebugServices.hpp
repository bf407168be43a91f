#pragma once
// Whether the debug services (the remote log console's listener) are compiled in.
//
// QVN_DEBUG_SERVICES may be defined to 0 or 1 by the build; otherwise it follows the
// standard NDEBUG: on in debug builds, off in release builds (RelWithDebInfo and Release
// define NDEBUG). When off, nothing that listens is built and starting a service answers
// "not built in".

#ifndef QVN_DEBUG_SERVICES
#ifdef NDEBUG
#define QVN_DEBUG_SERVICES 0
#else
#define QVN_DEBUG_SERVICES 1
#endif
#endif

namespace Qvn {

inline constexpr bool DebugServicesBuiltIn = QVN_DEBUG_SERVICES != 0;

}  // namespace Qvn
