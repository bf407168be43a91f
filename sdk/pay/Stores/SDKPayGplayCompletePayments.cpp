/*
 * Keeps the unconfirmed Google Play purchases in one file so that they survive a restart. Saving
 * and deleting both load the whole list, change it in memory and write it back, so two changes
 * must not overlap. Secrets are sealed on the way to the file and opened on the way back, which
 * means callers work with readable records. The order id is the key that identifies a record.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/Runtime/Utils/DataFormatter.hpp"
#include "engine/Application.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/channel/PayReports.hpp"
#include "sdk/pay/PayStoreFiles.hpp"
#include "sdk/pay/Stores/SDKPayGplayProxy.hpp"

// The Google Play channel's completed-payment store: the list of purchases not yet
// confirmed by the Pay service, in "<persistent data>/ZEL_GPLAY_PATH".

namespace Zel {

using PayReports::Log;

namespace {

// The SDK order id a record is kept under ("" when it has none).
std::string OrderId(const SDKPayGplayProxy::Record& record) {
    auto it = record.find("order_id");
    return it == record.end() ? std::string() : it->second;
}

}  // namespace

std::string SDKPayGplayProxy::sGplayCompletePaymentPath() {
    return Engine::Application::PersistentDataPath() + "/ZEL_GPLAY_PATH";
}

// A missing file and a damaged one both give nullopt, while a file that exists but cannot be
// opened throws.
std::optional<SDKPayGplayProxy::Records> SDKPayGplayProxy::DeserializeObject() {
    const std::string path = sGplayCompletePaymentPath();
    PayStoreFiles::SweepOnce(path);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Closed before the rename below, because some platforms refuse to rename an open file.
    in.close();
    // Used when FromBytes returns nothing without throwing; an exception replaces it with its own
    // text.
    std::string error = "not a completed-payment list";
    try {
        if (auto list = Qvn::DataFormatter::FromBytes<CompletePaymentList>(bytes)) {
            for (auto& record : list->Items) PayStoreFiles::OpenSecrets(record);
            return list->Items;
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    Engine::Log::Error(Engine::Format("[golay]:DeserializeObject error {0}", error));
    // Kept aside: the next save must not overwrite purchases that may still be recovered.
    std::filesystem::rename(path, path + ".damaged", ec);
    return std::nullopt;
}

void SDKPayGplayProxy::SerializeObject(const std::optional<Records>& list) {
    // No list means nothing to write. An empty list is written, which is how removing the last
    // record reaches the file.
    if (!list) return;
    PayStoreFiles::SweepOnce(sGplayCompletePaymentPath());
    // Sealing works on a copy, so the caller's records stay readable.
    CompletePaymentList sealed{*list};
    for (auto& record : sealed.Items) PayStoreFiles::SealSecrets(record);
    std::vector<uint8_t> bytes;
    try {
        bytes = Qvn::DataFormatter::ToBytes(sealed);
    } catch (const std::exception& e) {
        Engine::Log::Error(Engine::Format("[golay]:SerializeObject error {0}", e.what()));
        return;
    }
    const std::string error =
        Engine::WriteFileAtomic(sGplayCompletePaymentPath(),
                                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                PayStoreFiles::Private());
    // A failed write throws, whereas a failed conversion above is logged and leaves the old file
    // as it was.
    if (!error.empty()) throw std::runtime_error(error);
}

bool SDKPayGplayProxy::SaveCompletePayment(const Record& record) {
    Records list = DeserializeObject().value_or(Records());
    // The first record of an order wins: saving A1 when A1 is listed writes the list back
    // unchanged.
    const bool present =
        std::any_of(list.begin(), list.end(), [&](const Record& r) { return OrderId(r) == OrderId(record); });
    if (!present) list.push_back(record);
    SerializeObject(list);
    return true;
}

void SDKPayGplayProxy::DeleteCompletePayment(const Record& record) {
    Log("ZEL=>GPay DeleteCompletePayment");
    try {
        std::optional<Records> list = DeserializeObject();
        if (!list || list->empty()) {
            Log("ZEL=>GPay DeleteCompletePayment  error! local list is empty! return");
            return;
        }
        const std::string orderId = OrderId(record);
        // Removing one match is enough, because SaveCompletePayment does not add an order id
        // twice.
        auto it =
            std::find_if(list->begin(), list->end(), [&](const Record& r) { return OrderId(r) == orderId; });
        if (it != list->end()) {
            list->erase(it);
            SerializeObject(list);
        }
        // Reached also when no record matched, so deleting an order twice does no harm.
        Log("ZEL<=GPay DeleteCompletePayment");
    } catch (const std::exception& e) {
        Log(std::string("ZEL<=GPay DeleteCompletePayment e:") + e.what());
    }
}

}  // namespace Zel
