// The object database file, from arbitrary bytes: opened with a registered record type,
// read whole, queried and written to.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "../FuzzSupport.hpp"
#include "engine/File/AtomicFile.hpp"
#include "sdk/core/Realm/Realm.hpp"
#include "sdk/core/Realm/RealmSchema.hpp"

// Each input becomes the whole database file at one fixed path, and the same calls then run on it
// in the same order. A std::exception from them counts as a refusal of damaged bytes and ends that
// input normally, while failing to write the file aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Zel::RealmObjectSchema schema{
        "FuzzNote", {{"id", Zel::RealmColumnType::Text}, {"n", Zel::RealmColumnType::Integer}}, "id"};
    static const bool ready = (FuzzSupport::QuietLog(), Zel::RealmSchema::Register(schema), true);
    (void)ready;
    static const std::string path = FuzzSupport::ScratchFolder("realm") + "/db.realm";
    std::error_code ec;
    // Side files left by the previous input would otherwise be taken as part of this one, making a
    // result depend on input order. With ec passed, a missing file does not throw.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(path + suffix, ec);
    if (!Engine::WriteFileAtomic(path, std::string(reinterpret_cast<const char*>(data), size)).empty())
        std::abort();
    try {
        auto db = Zel::Realm::Open(path);
        (void)db->All(schema);
        (void)db->Where(schema, "n", Zel::Realm::Op::Greater, Zel::RealmValue(int64_t{0}));
        (void)db->Find(schema, "a");
        // Puts a row under "a" first, so the removal has one to delete whatever the input held.
        db->Replace(schema, {{"id", std::string("a")}, {"n", int64_t{1}}});
        (void)db->Remove(schema, "a");
        db->Close();
    } catch (const std::exception&) {
    }
    return 0;
}
