#pragma once
// The client's content verbs, run over the resource system on the engine loop:
//
//   update  brings the boot-time sources named by --source up to date from the content
//           server at --cdn (the package plus the data folder's download cache), then
//           pulls and merges the manifests, as the boot flow does
//   load    loads assets by path and prints each one's kind and size (texts: first line)
//
// Both print a few plain lines to standard output and the reason of a failure to standard
// error, and answer the process's exit code.

#include <string>
#include <vector>

#include "apps/qvn-client/ClientRuntime.hpp"

namespace QvnClient {

// Declares the two verbs and their options.
void DeclareContentVerbs(Engine::CommandLine& commandLine);

int RunUpdate(const Args& args);
int RunLoad(const Args& args);

}  // namespace QvnClient
