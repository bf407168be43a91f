#pragma once
// The stand-in's bank file: "QVNB", a u32 version (1), the bank name, a u32 event count,
// then per event its name and a float32 duration in seconds. Texts are a u16 byte length
// and UTF-8; numbers little-endian. Every count and length is checked against the bytes
// that remain.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Engine::Audio {

struct BankEvent {
    std::string name;
    float duration = 0;
};

struct BankContent {
    std::string name;
    std::vector<BankEvent> events;
};

std::optional<BankContent> ReadBank(std::span<const uint8_t> bytes);
// Throws std::length_error for a text longer than 65535 bytes.
std::vector<uint8_t> WriteBank(const BankContent& bank);

}  // namespace Engine::Audio
