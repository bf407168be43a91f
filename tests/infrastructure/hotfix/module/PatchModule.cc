// Test stand-ins for downloaded method patches, chosen by QVN_TEST_PATCH:
//   Score    replaces "Test.Rules.Score" (x + 100)
//   Bonus    replaces "Test.Rules.Bonus" (x * 10)
//   WrongSig replaces "Test.Rules.Bonus" with another signature
//   Unknown  replaces "Test.Rules.Score" (x + 100) and a method the host does not have

#include <cstdint>
#include <cstring>

#include "engine/Module/PatchRuntime.hpp"

namespace {

int32_t Score(int32_t x) { return x + 100; }
int32_t Bonus(int32_t x) { return x * 10; }
int64_t Wide(int64_t x) { return x; }

template <class F>
void (*Erase(F* f))() {
    return reinterpret_cast<void (*)()>(f);
}

}  // namespace

extern "C" QVN_MODULE_EXPORT const QvnPatchEntry* qvn_patch_entries(size_t* count) {
    static const QvnPatchEntry score[] = {
        {"Test.Rules.Score", QVN_PATCH_SIGNATURE(int32_t(int32_t)), Erase(&Score)}};
    static const QvnPatchEntry bonus[] = {
        {"Test.Rules.Bonus", QVN_PATCH_SIGNATURE(int32_t(int32_t)), Erase(&Bonus)}};
    static const QvnPatchEntry wrong[] = {
        {"Test.Rules.Bonus", QVN_PATCH_SIGNATURE(int64_t(int64_t)), Erase(&Wide)}};
    static const QvnPatchEntry unknown[] = {
        {"Test.Rules.Score", QVN_PATCH_SIGNATURE(int32_t(int32_t)), Erase(&Score)},
        {"Test.Rules.Nothing", QVN_PATCH_SIGNATURE(int32_t(int32_t)), Erase(&Score)}};
    const char* which = QVN_TEST_PATCH;
    *count = 1;
    if (std::strcmp(which, "Score") == 0) return score;
    if (std::strcmp(which, "Bonus") == 0) return bonus;
    if (std::strcmp(which, "WrongSig") == 0) return wrong;
    *count = 2;
    return unknown;
}
