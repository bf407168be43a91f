#pragma once
// The local mail cache of the logged-in character: a box table, the server's mail id list
// and one file per mail, under "<persistent data>/zel/mail/character_<id>/".
//
// Reads happen at once on the caller's thread; every file change (writes and deletions)
// goes through one ordered writer thread, so a deletion can never be overtaken by an older
// write of the same file. Building a path makes its folders; the persistent data folder is
// asked of the platform once. Files are the user's own (0600). A table read while its write is still queued
// comes from the queue. DeInit (and the app's quit) flushes the queue and joins the writer.
//
// Files are AES-256-GCM with a random per-install key kept in Engine::ProtectedStorage:
// version byte, 12-byte nonce, ciphertext, 16-byte tag; the file's path below the cache root
// is authenticated with it. A file that does not decrypt or parse counts as missing (the
// server is the source of truth and the mail service fetches it again); a file of the earlier
// format (see MailCacheCipher::OpenEarlierFormat) is read once and written again in this one.
// The first Init with no writer running removes the temporary files a crash left.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/services/mail/MailData.hpp"

namespace Zel {

class MailCacheManager {
public:
    static constexpr int32_t BoxIdNotFound = -99;
    static constexpr std::string_view MailBoxCacheKey = "box_mail_id_list";
    static constexpr std::string_view MailIDListCacheKey = "mail_id_list";
    static constexpr std::string_view MailCryptoFailedKey = "mail_crypto_failed_key";
    // Name of the cache key in the protected storage.
    static constexpr std::string_view MailCacheKeyName = "mail_cache_key";

    struct BoxEntry {
        int64_t MailId = 0;
        double CreateTime = 0;
        int32_t Flags = 0;
        bool operator==(const BoxEntry&) const = default;
    };
    using BoxTable = std::map<int32_t, std::vector<BoxEntry>>;
    using MailIdList = std::vector<int64_t>;
    // Asked for the briefs of listed mails whose files were missing (the mail service).
    using MissingMailFetcher = std::function<void(const MailIdList& mailIds)>;

    // ---- lifecycle and box table ----
    static void Init();
    static void DeInit();
    static void UpdateBoxMailIDList();
    static BoxTable LoadBoxMailIDList();
    static void SaveBoxMailIDList();
    static void AddBoxMailID(int64_t mailId, int32_t boxId, double createTime, int32_t flags);
    static void RemoveBoxMailID(int64_t mailId, int32_t boxId);
    static int32_t GetBoxID(int64_t mailId);
    static bool CheckMailIDIsExistInCache(int64_t mailId, int32_t boxId);
    static std::vector<BoxInfo> GetBoxInfo();
    static MailIdList LoadAllBoxMailIDList();
    static MailIdList GetMailIdsWithNeedUpdateStatus();
    static MailIdList GetMailIDListWith(int32_t boxId, int64_t startMailId, int32_t pageSize);
    static int64_t GetBiggestMailID();

    // ---- mail records ----
    static void SaveMail(const MailData& mail);
    static void UpdateMail(const MailData& mail);
    static std::vector<MailData> LoadMails(const MailIdList& mailIds, int32_t boxId);
    static std::optional<std::vector<MailData>> LoadMails(int32_t boxId, int64_t startMailId,
                                                          int32_t pageSize);
    static std::vector<MailData> LoadMailsPublic(const MailIdList& mailIds, int32_t boxId);
    static void RemoveMail(const MailIdList& mailIds);
    static void RemoveMailWithBoxId(int32_t boxId);
    static void MoveMail(const MailIdList& mailIds, int32_t targetBoxId);
    static void CheckMailIsDeleteInServer(const MailIdList& requested, const std::vector<MailData>& answered);
    static std::optional<MailIdList> FilterUnreadMailIds(const std::optional<MailIdList>& mailIds);

    // ---- flag updates ----
    static void UpdateMailFlags(const MailIdList& mailIds, const std::function<void(MailData&)>& change);
    static void UpdateIsShared(const MailIdList& mailIds, bool value);
    static void UpdateIsRead(const MailIdList& mailIds, bool value);
    static void UpdateGetAttachment(const MailIdList& mailIds, bool value);
    static void UpdateFlags(const std::vector<MailStatusChangeNotification>& notifications);

    // ---- mail id list ----
    static void SaveMailIDList(const std::optional<MailIdList>& mailIds);
    static void RemoveMailIDList();
    static void RemoveBoxMailIDList();

    static void SetMissingMailFetcher(MissingMailFetcher fetcher);
    // Blocks until every queued file change is on disk (no-op without a writer).
    static void Flush();

    // Paths (exposed for the mail service and tests). "" when the character id is not a
    // single safe path component.
    static std::string CachingDataPath();
    static std::string GetCachingDataPath(std::string_view name, bool playerSpecified);
    static std::string GetMailCachingDataPath(std::string_view name, int32_t boxId);
    static int32_t CryptoFailedCount();
    // Reads one decrypted record (box table, id list or mail) and writes it again; nothing
    // when it does not read. For the fuzz target of the record reader.
    static std::optional<std::string> ReencodeRecord(std::string_view plain);
    // A new process's biggest mail id (0); for tests, which start a new server per case.
    static void ResetBiggestMailIdForTests();
    // What a new process holds in memory (nothing: no table, no records); queued files are
    // written first. For tests, whose cases each have their own data folder.
    static void ResetMemoryForTests();
    // While held the writer takes no queued task (tests; quitting releases it). A flush
    // waits for the writer, so release it first.
    static void HoldWriterForTests(bool held);
};

}  // namespace Zel
