#pragma once
// Helpers of the network tests: running the openssl and python command lines with
// given input, hex text, and test keys.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace NetTest {

struct RunResult {
    int status = -1;  // exit status, or -1 when it could not run or timed out
    std::string out;
    std::string err;
};

// Runs argv (no shell) with input on its stdin; waits at most timeoutMs.
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& input = {},
                     int timeoutMs = 30000);

std::string Hex(const std::vector<uint8_t>& bytes);
std::string Hex(const uint8_t* data, size_t len);
std::vector<uint8_t> Unhex(const std::string& hex);
std::vector<uint8_t> Bytes(const std::string& s);
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed);

// The python peer's script.
std::filesystem::path PeerScript();
bool HavePython();
bool HaveOpenssl();

// A fresh RSA key pair made with `openssl genrsa`, as PEM file and XML forms (the XML
// made by the python peer, independently of our converters).
struct TestKey {
    std::filesystem::path pem;     // private key, PKCS #8 PEM
    std::filesystem::path pubPem;  // SubjectPublicKeyInfo PEM
    std::string xmlPair;
    std::string xmlPublic;
};
bool MakeTestKey(const std::filesystem::path& dir, TestKey& key, int bits = 1024);

}  // namespace NetTest
