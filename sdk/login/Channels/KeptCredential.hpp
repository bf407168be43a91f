#pragma once
// The credential a code sign-in keeps on the device (phone, mailbox): the text of a JSON
// object {"password": ...} held in the protected store under a preference key. A clear
// value that an older build left in the preferences under that key still reads, and moves
// to the protected store on the first read.

#include <string>
#include <string_view>

namespace Zel::KeptCredential {

// {"password":"<password>"} by the SDK's JSON writer.
std::string CredentialText(const std::string& password);
// The kept text ("" when none).
std::string Read(std::string_view key);
// Keeps `value` in the protected store and leaves "" in the clear preference; without a
// protected store nothing is kept (an error line), never the clear value. Does not save the
// preferences.
void Write(std::string_view key, const std::string& value);

}  // namespace Zel::KeptCredential
