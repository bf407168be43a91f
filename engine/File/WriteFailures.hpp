#pragma once
// The file writes of this process that failed (a full disk, a file-size limit, a folder that
// went away), kept so that the program can say which of its steps could not keep its state
// and why, rather than carry on as though it had. Every atomic write and replace counts.

#include <cstdint>
#include <string>

namespace Engine {

struct WriteFailures {
    uint64_t count = 0;       // failed writes so far
    std::string last;         // the latest one: the file and the OS's text
    int lastErrorNumber = 0;  // its errno
};

WriteFailures WriteFailuresSoFar();
// The latest failure as a step states it: "disk full: cannot write \"<file>\": No space left
// on device" for a full disk, the file and the OS's text otherwise.
std::string WriteFailureText(const WriteFailures& failures);
// Called by the writers themselves.
void NoteWriteFailure(const std::string& text, int errorNumber);

}  // namespace Engine
