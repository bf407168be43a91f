// Server-to-client plaintexts: the flag byte and zlib step, then the message body
// (id and protobuf) decoded by the message manager. Nothing may crash, read past the
// body or grow the inflate buffer past its bound.
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/Runtime/Net/MessageMgr.hpp"
#include "core/Runtime/Net/NetConnector.hpp"
#include "core/Runtime/Net/PType.hpp"
#include "engine/Log.hpp"

namespace {

constexpr size_t kBound = 4u << 20;

// Two message types: a flat one, and one with a nested message, a string and repeats.
bool Setup() {
    Engine::Log::SetConsole(false);
    static google::protobuf::DescriptorPool pool;
    static google::protobuf::DynamicMessageFactory factory(&pool);
    google::protobuf::FileDescriptorProto file;
    file.set_name("fuzz_messages.proto");
    file.set_package("qvnfuzz");
    file.set_syntax("proto3");
    auto add = [](google::protobuf::DescriptorProto* m, const char* name, int number,
                  google::protobuf::FieldDescriptorProto::Type type, bool repeated = false,
                  const char* typeName = nullptr) {
        auto* f = m->add_field();
        f->set_name(name);
        f->set_number(number);
        f->set_type(type);
        f->set_label(repeated ? google::protobuf::FieldDescriptorProto::LABEL_REPEATED
                              : google::protobuf::FieldDescriptorProto::LABEL_OPTIONAL);
        if (typeName) f->set_type_name(typeName);
    };
    auto* flat = file.add_message_type();
    flat->set_name("UserClick");
    add(flat, "x", 1, google::protobuf::FieldDescriptorProto::TYPE_INT32);
    add(flat, "blob", 2, google::protobuf::FieldDescriptorProto::TYPE_BYTES);
    auto* deep = file.add_message_type();
    deep->set_name("Deep");
    add(deep, "name", 1, google::protobuf::FieldDescriptorProto::TYPE_STRING);
    add(deep, "values", 2, google::protobuf::FieldDescriptorProto::TYPE_SINT64, true);
    add(deep, "child", 3, google::protobuf::FieldDescriptorProto::TYPE_MESSAGE, false, ".qvnfuzz.Deep");
    const auto* fd = pool.BuildFile(file);
    for (int i = 0; i < fd->message_type_count(); ++i) {
        const auto* d = fd->message_type(i);
        const auto* proto = factory.GetPrototype(d);
        ProtoBuf::PType::RegisterType(d->full_name(), d,
                                      [proto] { return ProtoBuf::MessagePtr(proto->New()); });
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    static std::vector<uint8_t> tempBuff(Qvn::NetConnector::MAX_MSG_SIZE);
    auto ms = Net::Common::MemoryStreamPool::Get();
    ms->Write(data, size);
    if (!Qvn::NetConnector::ApplyNetFlag(*ms, tempBuff, kBound)) {
        Net::Common::MemoryStreamPool::Release(ms);
        return 0;
    }
    if (tempBuff.size() > kBound || ms->Length() > kBound) std::abort();
    if (auto msg = Qvn::MessageMgr::StreamToMsg(ms)) {
        // A decoded message encodes again.
        Net::Common::MemoryStream out;
        Qvn::MessageMgr::MsgToStream(*msg, out);
    }
    return 0;
}
