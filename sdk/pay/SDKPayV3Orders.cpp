// The local order list and the completed-payment caches of the payment facade.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "sdk/channel/PayReports.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/Utils/SdkClock.hpp"
#include "sdk/pay/CompletePaymentList.hpp"
#include "sdk/pay/PayStoreFiles.hpp"
#include "sdk/pay/SDKPayV3.hpp"

namespace Zel {

using PayReports::Log;

namespace {

// The file's text parsed; null for text that is not JSON.
Object ParseOrderList(const std::string& text) {
    try {
        return Qvn::TMiniJSON::Deserialize(text);
    } catch (const std::exception&) {
        // A null Object has no map, so the readers treat broken text like JSON that is not an
        // object: as a list without orders.
        return Object();
    }
}

// The cache graph; absent for a missing file. A damaged file (or one of another type) is
// moved aside as "<path>.damaged" before answering absent, so that the next save cannot
// overwrite purchases that may still be recovered from it.
std::shared_ptr<CompletePaymentList> DeserializeObject(const std::string& localOrderFilePath) {
    PayStoreFiles::SweepOnce(localOrderFilePath);
    std::error_code ec;
    if (!std::filesystem::exists(localOrderFilePath, ec)) return nullptr;
    std::ifstream in(localOrderFilePath, std::ios::binary);
    // A file that exists but cannot be opened must not read as absent: SaveCompletePayment would
    // then start from an empty list and replace the stored purchases. DeleteCompletePayment logs
    // this exception, while the save and the query pass it on to their caller.
    if (!in) throw std::runtime_error("cannot open " + localOrderFilePath);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Closed before the rename further down, since Windows refuses to rename a file that is still
    // open this way.
    in.close();
    try {
        // The reader stops at the graph's end record: a longer file's old tail is ignored.
        if (auto list = Qvn::DataFormatter::FromBytes<CompletePaymentList>(bytes)) {
            // Records leave here with their secrets opened, and SerializeObject seals them again,
            // so callers work on readable values.
            for (auto& record : list->Items) PayStoreFiles::OpenSecrets(record);
            return list;
        }
        Engine::Log::Error(Engine::Format("[{0}]:DeserializeObject error {1}", localOrderFilePath,
                                          "not a completed-payment list"));
    } catch (const std::exception& e) {
        Engine::Log::Error(Engine::Format("[{0}]:DeserializeObject error {1}", localOrderFilePath, e.what()));
    }
    std::filesystem::rename(localOrderFilePath, localOrderFilePath + ".damaged", ec);
    return nullptr;
}

// Replaces the file whole through a temporary file and a rename.
void SerializeObject(const std::string& localOrderFilePath, const CompletePaymentList* graph) {
    if (!graph) return;
    PayStoreFiles::SweepOnce(localOrderFilePath);
    // Sealing works on a copy, because the caller's list must keep its readable values.
    CompletePaymentList sealed = *graph;
    for (auto& record : sealed.Items) PayStoreFiles::SealSecrets(record);
    std::vector<uint8_t> bytes;
    try {
        bytes = Qvn::DataFormatter::ToBytes(sealed);
    } catch (const std::exception& e) {
        // A list that cannot be encoded is logged and leaves the file untouched; a failed write
        // throws instead.
        Engine::Log::Error(Engine::Format("[{0}]:SerializeObject error {1}", localOrderFilePath, e.what()));
        return;
    }
    const std::string error = Engine::WriteFileAtomic(
        localOrderFilePath, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
        PayStoreFiles::Private());
    if (!error.empty()) throw std::runtime_error(error);
}

// The order list's entries with their secrets sealed (or opened) in place.
Object WithSecrets(Object list, bool seal) {
    if (ObjectMap* map = list.GetMap())
        for (auto& [id, entry] : *map)
            if (ObjectMap* fields = entry.GetMap()) {
                if (seal)
                    PayStoreFiles::SealSecrets(*fields);
                else
                    PayStoreFiles::OpenSecrets(*fields);
            }
    return list;
}

}  // namespace

// Gives the text as it is stored, with pay tokens still sealed; GetOrderDict and
// GetOrderInfoFromList open them after parsing. A missing file reads as an empty JSON object, so a
// first run needs no special case.
std::string SDKPayV3::GetOrderListJson() {
    const std::string path = Utils::GlobalUtil::sPayOrderListPath();
    PayStoreFiles::SweepOnce(path);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return "{}";
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Absent text means nothing to save and leaves the file alone. A failed write is logged and not
// thrown.
void SDKPayV3::SaveOrderListJson(const std::optional<std::string>& jsonString) {
    if (!jsonString) return;
    const std::string path = Utils::GlobalUtil::sPayOrderListPath();
    PayStoreFiles::SweepOnce(path);
    // Pay tokens are kept sealed in their place; a text that is no JSON object is kept as given.
    Object parsed = ParseOrderList(*jsonString);
    const std::string text =
        parsed.GetMap() ? Qvn::TMiniJSON::Serialize(WithSecrets(std::move(parsed), true)) : *jsonString;
    const std::string error = Engine::WriteFileAtomic(path, text, PayStoreFiles::Private());
    if (!error.empty()) Engine::Log::Error("SaveOrderListJson = " + error);
}

// Each call reads the file afresh and returns the caller's own copy with secrets opened. A change
// lasts once the whole map goes back through SaveOrderDict, as AddOrder and DeleteOrder do.
ObjectMap SDKPayV3::GetOrderDict() {
    const std::string text = GetOrderListJson();
    if (text.empty()) return {};
    Object parsed = WithSecrets(ParseOrderList(text), false);
    if (ObjectMap* map = parsed.GetMap()) return std::move(*map);
    return {};
}

// A null dict is logged with size -1 and saved as empty text, which GetOrderDict reads back as no
// orders. The log gets the masked JSON; sealing for the file happens in SaveOrderListJson.
void SDKPayV3::SaveOrderDict(const ObjectMap* dict) {
    const std::string json = dict ? Qvn::TMiniJSON::Serialize(Object(*dict)) : std::string();
    Log("Save order list ." + std::to_string(dict ? static_cast<int64_t>(dict->size()) : -1) + " " +
        (dict ? PayReports::Masked(json) : std::string("null")));
    SaveOrderListJson(json);
}

// Answers absent for a null id, an unreadable list, an unknown id or an entry that is not an
// object.
std::optional<ObjectMap> SDKPayV3::GetOrderInfoFromList(const std::optional<std::string>& orderID) {
    if (!orderID) return std::nullopt;
    Object parsed = WithSecrets(ParseOrderList(GetOrderListJson()), false);
    const ObjectMap* list = parsed.GetMap();
    if (!list) return std::nullopt;
    auto it = list->find(*orderID);
    if (it == list->end() || !it->second.GetMap()) return std::nullopt;
    // Returned by value, since the entry lives inside parsed, which ends with this call.
    return *it->second.GetMap();
}

// Missing info, a blank order id or a blank pay token is logged and nothing is stored. An entry
// with the same id is replaced whole.
void SDKPayV3::AddOrder(const std::optional<std::string>& orderID, const BuyItemInfo* Info) {
    if (!Info) {
        Log("Fail add order while buy item info null.");
        return;
    }
    if (!orderID || IsBlank(*orderID)) {
        Log("Fail add order while order id is null.");
        return;
    }
    if (!Info->PayToken || IsBlank(*Info->PayToken)) {
        Log("Fail add order while pay token is null.");
        return;
    }
    ObjectMap entry;
    for (const auto& [key, value] : BuyItemInfo::DictFromBuyItemInfo(*Info))
        entry.InsertOrAssign(key, Object(value));
    ObjectMap list = GetOrderDict();
    list.InsertOrAssign(*orderID, Object(std::move(entry)));
    SaveOrderDict(&list);
}

// Closes the order rather than removing it: the flag becomes "1", so CheckLocalOrderList, which
// looks for "0", no longer tries to cancel it. Removal is left to RemoveExpiredOrder.
void SDKPayV3::DeleteOrder(const std::string& OrderID) {
    ObjectMap list = GetOrderDict();
    auto it = list.find(OrderID);
    if (it == list.end()) return;
    // A stored value that is not an object becomes one holding only the closed flag.
    if (!it->second.GetMap()) it->second = Object(ObjectMap{});
    it->second.GetMap()->InsertOrAssign(ORDER_CANCEL, Object("1"));
    Log("Delete order." + OrderID);
    SaveOrderDict(&list);
}

// Drops entries older than the given number of days from the map and, if there were any, saves the
// map. An entry without a time, or with one that is no whole number, is kept whatever its age.
void SDKPayV3::RemoveExpiredOrder(ObjectMap* localOrderDict, int64_t day) {
    if (!localOrderDict || localOrderDict->empty()) return;
    std::vector<std::string> expired;
    for (const auto& [id, value] : *localOrderDict) {
        const ObjectMap* entry = value.GetMap();
        if (!entry) continue;
        auto time = entry->find(ORDER_TIME);
        if (time == entry->end()) continue;
        std::optional<int64_t> created;
        if (const std::string* text = time->second.GetString()) {
            created = Engine::ParseStrictInt64(*text);
        } else if (const int64_t* number = time->second.Get<int64_t>()) {
            created = *number;
        }
        if (!created) continue;
        // The comparison is strict. With day = 3 the limit is 259,200 seconds: an order exactly
        // that old stays, one of 259,201 seconds goes.
        if (day * 86'400 < PayReports::UnixSecondsNow() - *created) expired.push_back(id);
    }
    if (expired.empty()) return;
    for (const auto& id : expired) localOrderDict->Erase(id);
    Log("Delete all expired order." + std::to_string(expired.size()));
    SaveOrderDict(localOrderDict);
}

// Stores a purchase until DeleteCompletePayment removes it. order_id is the key and dict must hold
// one: a purchase saved twice stays a single record, the first one, and the later dict is ignored.
bool SDKPayV3::SaveCompletePayment(const std::string& localOrderFilePath,
                                   const Qvn::InsertionOrderedMap<std::string, std::string>& dict) {
    Log("=>SaveCompletePayment...path: " + localOrderFilePath);
    std::shared_ptr<CompletePaymentList> list = DeserializeObject(localOrderFilePath);
    if (!list) list = std::make_shared<CompletePaymentList>();
    const std::string& orderId = dict.at("order_id");
    bool cached = false;
    for (const auto& record : list->Items) {
        auto it = record.find("order_id");
        if (it != record.end() && it->second == orderId) {
            cached = true;
            break;
        }
    }
    if (!cached) list->Items.push_back(dict);
    SerializeObject(localOrderFilePath, list.get());
    return true;
}

void SDKPayV3::DeleteCompletePayment(const std::string& localOrderFilePath, const ObjectMap& dict) {
    DeleteCompletePayment(localOrderFilePath, &dict);
}

// Errors derived from std::exception are logged here and go no further. The empty list is tested
// first, so a null purchase matters once there is something to remove.
void SDKPayV3::DeleteCompletePayment(const std::string& localOrderFilePath, const ObjectMap* purchase) {
    Log("=>DeleteCompletePayment...path: " + localOrderFilePath);
    try {
        std::shared_ptr<CompletePaymentList> list = DeserializeObject(localOrderFilePath);
        if (!list || list->Items.empty()) {
            Log("DeleteCompletePayment  error! local list is empty! return");
            return;
        }
        if (!purchase) throw std::invalid_argument("the purchase is no object");
        const ObjectMap& dict = *purchase;
        auto given = dict.find("order_id");
        if (given == dict.end()) throw std::out_of_range("the purchase has no order_id");
        // The id may be held as something other than a string, whereas stored ids are strings, so
        // it is brought to text before comparing.
        const std::string orderId = TextForm(given->second).value_or("");
        for (auto it = list->Items.begin(); it != list->Items.end(); ++it) {
            auto stored = it->find("order_id");
            if (stored != it->end() && stored->second == orderId) {
                list->Items.erase(it);
                SerializeObject(localOrderFilePath, list.get());
                // Erasing invalidates the iterator, so the loop has to end here.
                break;
            }
        }
        Log("<=DeleteCompletePayment");
    } catch (const std::exception& e) {
        Log(std::string("<=DeleteCompletePayment e:") + e.what());
    }
}

// Sends each cached purchase through verification again. Nothing is removed from the file here;
// that is left to DeleteCompletePayment. The loop runs over the list in memory, so a removal from
// the file meanwhile does not disturb it.
void SDKPayV3::QueryCacheCompletePaymentAndVerifyOrder(const std::string& localOrderFilePath,
                                                       const std::string& provider) {
    Log("QueryCacheCompletePaymentAndVerifyOrder...p: " + provider);
    std::shared_ptr<CompletePaymentList> list = DeserializeObject(localOrderFilePath);
    if (!list || list->Items.empty()) return;
    Log(Engine::Format("QueryCacheCompletePaymentAndVerifyOrder...size: {0}", list->Items.size()));
    for (const auto& record : list->Items) {
        ObjectMap json;
        for (const auto& [key, value] : record) json.InsertOrAssign(key, Object(value));
        HandleVerifyOrder(Qvn::TMiniJSON::Serialize(Object(std::move(json))), provider, nullptr, {});
    }
}

}  // namespace Zel
