#pragma once
// Whether the debug-only parts are compiled in: the remote log console's listener, the
// evaluation service and its detector, the network message log and hex dumps.
//
// QVN_DEBUG_SERVICES may be defined to 0 or 1 by the build; otherwise it follows the
// standard NDEBUG: on in debug builds, off in release builds (RelWithDebInfo and Release
// define NDEBUG). When off, nothing that listens is built and starting a service answers
// "not built in".
//
// The macro is read only by the sources of those parts. Everything else asks the function,
// which is defined beside them: a build that links those sources compiled with the services
// on ahead of the optimised libraries (the suite of the services, a client for it) gives
// every caller the same answer.

#ifndef QVN_DEBUG_SERVICES
#ifdef NDEBUG
#define QVN_DEBUG_SERVICES 0
#else
#define QVN_DEBUG_SERVICES 1
#endif
#endif

namespace Qvn {

bool DebugServicesBuiltIn();

}  // namespace Qvn
