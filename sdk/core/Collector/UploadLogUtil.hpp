#pragma once
// The reporter of SDK events to the collector: single records (common parameters as a JSON
// text) and the batch log with its store. Records pass the log scrubber before they are
// sent or stored.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Zel {

class UploadLogUtil {
public:
    static UploadLogUtil& Instance();
    static UploadLogUtil& instance() { return Instance(); }

    // Action names of the SDK's events.
    static constexpr const char* V3SdkManagerInit = "V3SdkManager_Init";
    static constexpr const char* SDKAuthInitAndLoginV3 = "SDK_Auth_Init_And_Login_V3";
    static constexpr const char* CpInitAndLogin = "cp_init_and_login";
    static constexpr const char* SdkLoginInit = "sdk_login_init";
    static constexpr const char* SdkLoginInitCallback = "sdk_login_init_callback";
    static constexpr const char* SdkRefreshToken = "sdk_refresh_token";
    static constexpr const char* SdkRefreshTokenCallback = "sdk_refresh_token_callback";
    static constexpr const char* SdkLogin = "sdk_login";
    static constexpr const char* SdkLoginCallFrequently = "sdk_login_call_frequently";
    static constexpr const char* SdkLoginCallback = "sdk_login_callback";
    static constexpr const char* SdkServerAuthorize = "sdk_server_authrorize";
    static constexpr const char* SdkServerAuthorizeCallback = "sdk_server_authrorize_callback";
    static constexpr const char* CpInitAndLoginCallback = "cp_init_and_login_callback";
    static constexpr const char* SDKPayV3Init = "SDK_Pay_V3_Init";
    static constexpr const char* SDKPayV3GetProductList = "SDK_Pay_V3_Get_Product_List";
    static constexpr const char* SDKPayV3BuyItem = "SDK_Pay_V3_Buy_Item";
    static constexpr const char* CpPayInit = "cp_pay_init";
    static constexpr const char* CpPayInitCallback = "cp_pay_init_callback";
    static constexpr const char* CpPayGetProductList = "cp_pay_get_product_list";
    static constexpr const char* SdkPayGetBuyList = "sdk_pay_get_buy_list";
    static constexpr const char* SdkPayGetBuyListCallback = "sdk_pay_get_buy_list_callback";
    static constexpr const char* CpPayGetProductListCallback = "cp_pay_get_product_list_callback";
    static constexpr const char* SdkThirdProductList = "sdk_third_product_list";
    static constexpr const char* SdkThirdProductListCallback = "sdk_third_product_list_callback";
    static constexpr const char* CpPayBuyItem = "cp_pay_buy_item";
    static constexpr const char* CpPayBuyItemCallback = "cp_pay_buy_item_callback";
    static constexpr const char* SdkCreateOrder = "sdk_create_order";
    static constexpr const char* SdkCreateOrderCallback = "sdk_create_order_callback";
    static constexpr const char* SdkPayBuyItem = "sdk_pay_buy_item";
    static constexpr const char* SdkPayBuyItemCallback = "sdk_pay_buy_item_callback";
    static constexpr const char* SdkPayConsume = "sdk_pay_consume";
    static constexpr const char* SdkPayConsumeCallback = "sdk_pay_consume_callback";
    static constexpr const char* SdkPayVerifyOrder = "sdk_pay_verify_order";
    static constexpr const char* SdkPayVerifyOrderCallback = "sdk_pay_verify_order_callback";
    static constexpr const char* CpSetCharacterInfo = "cp_set_character_info";
    static constexpr const char* SdkCharacterAuthorize = "sdk_character_authorize";
    static constexpr const char* SdkCharacterAuthorizeCallback = "sdk_character_authorize_callback";
    static constexpr const char* CpSetCharacterInfoCallback = "cp_set_character_info_callback";
    static constexpr const char* TranslationError = "translation_error";
    static constexpr const char* UploadSessionCache = "upload_session_cache";
    static constexpr const char* CN_MAIL_API_INIT = "mail_api_init";
    static constexpr const char* CN_MAIL_API_DEINIT = "mail_api_deinit";
    static constexpr const char* CN_MAIL_API_DELETE_LOST_MAILS = "mail_api_delete_lost_mails";
    static constexpr const char* CN_MAIL_API_CHAT_LOGIN = "mail_api_chat_login";
    static constexpr const char* CN_MAIL_API_NEW_MAIL = "mail_api_new_mail";
    static constexpr const char* CN_MAIL_API_NEW_MAIL_DEAL = "mail_api_new_mail_deal";
    static constexpr const char* CN_MAIL_API_GET_BOXS_INFO = "mail_api_get_boxs_info";
    static constexpr const char* CN_MAIL_API_DELETE_MAILS = "mail_api_delete_mails";
    static constexpr const char* CN_MAIL_API_READ_MAILS = "mail_api_read_mails";
    static constexpr const char* CN_MAIL_API_MOVE_MAILS = "mail_api_move_mails";
    static constexpr const char* CN_MAIL_API_NEW_MAIL_TO_GROUP = "mail_api_new_mail_to_group";
    static constexpr const char* CN_MAIL_API_GET_MAIL_IDS = "mail_api_get_mail_ids";
    static constexpr const char* CN_MAIL_API_GET_MAILS_BRIEF = "mail_api_get_mails_brief";
    static constexpr const char* CN_MAIL_API_SYNC_MAIL_STATUS = "mail_api_sync_mail_status";
    static constexpr const char* CN_MAIL_API_GET_MAIL_LIST = "mail_api_get_mail_list";
    static constexpr const char* CN_MAIL_API_GET_ALL_IDS_LIST = "mail_api_get_all_ids_list";
    static constexpr const char* CN_CHAT_API_LOGIN = "chat_api_login";
    static constexpr const char* CN_CHAT_API_RELOGIN = "chat_api_relogin";
    static constexpr const char* CN_CHAT_PAYLOAD_NULL = "chat_payload_is_null";
    // Set when the instance is made.
    const std::string CN_CHANNEL_LOGIN_INIT = "channel_login_init";
    const std::string CN_CHANNEL_LOGIN = "channel_login";
    const std::string CN_CHANNEL_LOGOUT = "channel_logout";
    const std::string CN_CHANNEL_REFRESH_TOKEN = "channel_refresh_token";
    const std::string CN_CHANNEL_GET_USER_INFO = "channel_get_user_info";
    const std::string CN_ZEL_LOGIN = "zel_login";
    const std::string CN_ZEL_LOGIN_AUTH = "zel_login_auth";
    const std::string CN_ZEL_CHARACTER_AUTH = "zel_character_auth";
    const std::string CN_ZEL_BIND_INIT = "zel_bind_init";
    const std::string CN_ZEL_BIND_AUTH = "zel_bind_auth";
    const std::string CN_ZEL_LOGIN_GET_MAIL_CODE = "zel_login_get_mail_code";
    const std::string CN_CHANNEL_PAY_INIT = "channel_pay_init";
    const std::string CN_CHANNEL_GET_PRODUCT_LIST = "channel_gpl";
    const std::string CN_CHANNEL_BUY = "channel_buy";
    const std::string CN_CHANNEL_BUY_RESULT = "channel_buy_result";
    const std::string CN_CHANNEL_CONSUME = "channel_consume";
    const std::string CN_CHANNEL_ACKNOWLEDGE = "channel_acknowledge";
    const std::string CN_PUSH_REGISTER = "push_register";
    const std::string CN_PAY_SUCCESS = "pay_success";
    const std::string CN_ZEL_GET_PRODUCT_LIST = "zel_gpl";
    const std::string CN_ZEL_BUY = "zel_buy";
    const std::string CN_ZEL_BUY_RESULT_STATUS = "zel_buy_result";
    const std::string CN_ZEL_FILE_UPLOAD = "zel_file_upload";
    const std::string CN_VERIFY_ORDER = "verify_order";
    const std::string CN_PREPARE_VERIFY_ORDER = "prepare_verify_order";
    const std::string CN_FINISH_VERIFY_ORDER = "finish_verify_order";
    const std::string CN_VERIFY_ORDER_FAILED = "verify_order_failed";

    std::atomic<bool> IsEnableLog{false};
    std::atomic<bool> IsEnableBatchLog{false};

    using BatchRecord = std::vector<std::pair<std::string, std::string>>;
    static constexpr size_t kBatchSize = 5;
    // This process's id in batch records (32 lower-case hex digits).
    static const std::string& TraceId();
    // Adds a batch record (while IsEnableBatchLog) on the store's worker: one line appended
    // to the store's journal and synced before the next job runs. Each record carries an
    // internal id (never sent), so two records of one millisecond are both kept and
    // deleting removes exactly the uploaded ones. Past the "batch_log_max_records" setting
    // the oldest are dropped (one log line).
    void SaveBatchLog(const std::string& action, const std::string& msg, const std::string& platform);
    // Sends the saved batch log in batches of 5 (one upload at a time; records of a batch
    // not answered yet are not sent again). Accepted batches leave the store.
    void UploadBatchLog();
    // The stored records (tests and diagnostics); waits for pending store work.
    std::vector<BatchRecord> StoredBatchLogs();
    // Waits until no store job is pending (benchmarks).
    static void WaitForStoreJobs();
    bool BatchUploadRunning() const { return m_uploading.load(); }
    // The store is two files: a snapshot at GlobalUtil::sLogInfoPath() (the whole list as an
    // object graph, BatchLogGraph, written with CommonUtil::SerializeObject) and a journal
    // beside it, one JSON line each: the name of the snapshot it follows, then added records
    // and removed timestamps. The journal is folded into a new snapshot when it has grown to
    // twice the snapshot (and 256 KB), and at the first open of a process.
    static std::string JournalPath();
    // The JSON store of earlier releases (read at the first open and moved into the graph):
    // none when it is not a whole store.
    struct StoredLog {
        uint64_t nextId = 1;
        std::vector<std::pair<uint64_t, BatchRecord>> records;  // internal id, record
    };
    static std::optional<StoredLog> ReadStore(std::string_view text);
    // Points of a store write where the crash tests stop the process: half of a journal
    // line written (not synced), a line synced, a new snapshot about to be written, renamed
    // but the journal not yet emptied.
    enum class StorePoint { AppendHalfWritten, AppendSynced, SnapshotStarting, SnapshotRenamed };
    // Runs on the store's worker at each point; empty to clear.
    static void SetStoreHookForTests(std::function<void(StorePoint)> hook);
    // A new process (tests): the store is read again from its file.
    void ResetBatchLogForTests();
    // How often an upload was started (for tests and diagnostics).
    int UploadBatchLogCount() const { return m_batchUploads.load(); }
    // A failure record forced through for the "r8v5" game (any letter case) unless the switch
    // "disable_upload_fail_log" is on; other games send nothing.
    void UploadCallbackByGameIdWithDefaultSwitchOn(const std::string& action, const std::string& code,
                                                   const std::string& msg, const std::string& platform,
                                                   const std::string& extensionParam = "");
    // A translation error, while the switch "enable_translation_error" is on.
    void UploadTranslationError(const std::string& code, const std::string& msg);
    // The chat session-list cache text, while the switch "enable_upload_sessionList" is on.
    void UploadSessionListCache(const std::string& cacheContent);
    // A milestone record with these fields. Any thread (the Java invoker calls it).
    void UploadCallback(const std::string& action, int32_t code, const std::string& msg,
                        const std::string& platform, const std::string& extensionParam);
    // Single records to the collector ("UploadCallback" while IsEnableLog is on, the
    // forced one whatever it is). Texts pass the log scrubber before they are sent.
    void UploadCallback(const std::string& action, const std::string& code, const std::string& msg,
                        const std::string& platform, const std::string& extensionParam);
    void UploadApiInvoke(const std::string& action, const std::string& msg, const std::string& code,
                         const std::string& platform, const std::string& extensionParam);
    void UploadCallbackIgnoreEnableLogSwitch(const std::string& action, const std::string& code,
                                             const std::string& msg, const std::string& platform,
                                             const std::string& extensionParam);

private:
    UploadLogUtil() = default;
    struct Entry {
        uint64_t id = 0;
        BatchRecord record;
        bool inFlight = false;
    };
    void LoadLocked();
    void AddLoadedLocked(uint64_t id, BatchRecord record);
    // The journal line that removes these records.
    static std::string RemovalLine(const std::vector<const Entry*>& entries);
    // Journal lines not folded into the snapshot yet; applies those after the snapshot.
    void ReplayJournalLocked(uint64_t snapshotNextId);
    // Appends lines (each ending in a line feed) and syncs; folds when the journal is big.
    void AppendLocked(std::string lines);
    // Writes the whole list as the new snapshot, then empties the journal.
    void CompactLocked();
    bool ResetJournalLocked();
    bool OpenJournalLocked();
    void CloseJournalLocked();
    void Finished(const std::vector<uint64_t>& ids, bool success);
    std::mutex m_storeMutex;  // the list and its file
    bool m_loaded = false;
    uint64_t m_nextId = 1;
    int64_t m_lastTimestamp = 0;  // the newest record's timestamp: each new one is later
    std::deque<Entry> m_entries;
    int m_journalFd = -1;
    uint64_t m_journalBytes = 0;   // bytes in the journal
    uint64_t m_snapshotBytes = 0;  // bytes of the last snapshot written or read
    std::string m_snapshotName;    // of that snapshot, at the head of the journal
    bool m_journalStale = false;   // not emptied after a new snapshot yet
    std::atomic<bool> m_uploading{false};
    std::atomic<int> m_openBatches{0};
    void SendSingle(const std::string& action, const std::string& code, const std::string& msg,
                    const std::string& platform, const std::string& extensionParam,
                    const std::string& logType);
    std::atomic<int> m_batchUploads{0};
};

}  // namespace Zel
