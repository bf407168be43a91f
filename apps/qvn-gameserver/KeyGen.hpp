#pragma once
// `qvn-gameserver keygen`: a fresh RSA pair for the key exchange, written as a transport
// settings file (DefaultRsaPub for the client, DefaultRsaKey for the server).

#include <string>

namespace QvnGameServer {

// The pair in the key exchange's XML forms.
struct XmlKeyPair {
    std::string publicKey;
    std::string pair;
};

// Throws std::runtime_error when OpenSSL refuses.
XmlKeyPair MakeXmlKeyPair(int bits);

// The keygen verb's main (argv[1] is "keygen").
int KeygenMain(int argc, char** argv);

}  // namespace QvnGameServer
