/*
 * Exposes the mail operations as static methods that return nothing; results and refusals reach
 * the caller through the callback passed in. The class keeps no state of its own and borrows most
 * of its callback and list types from SDKMailImplement. Init comes first, and box info and mail
 * lists are answered from the local cache only once the brief sync has completed. A mail's content
 * is requested when the cached copy has no body, and changes such as delete, read, move and share
 * reach the cache after the server has accepted them.
 */
#pragma once
// The gameplay's door to the mail service. Most operations first check that the SDK's mail
// service is open and refuse with "sdk mail service isn't opened"; every one forwards to the
// single SDKMailImplement. Main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sdk/services/mail/SDKMailImplement.hpp"

namespace Zel {

class SDKMail {
public:
    static constexpr const char* ServiceClosed = "sdk mail service isn't opened";

    using SDKMailCallBack = SDKMailImplement::SDKMailImplementCallBack;
    // Unlike SDKMailCallBack, this form carries a numeric error code beside the text and a payload
    // of the caller's chosen type.
    template <class S>
    using SDKMailCallBackOf =
        std::function<void(bool success, int errorCode, const std::string& errMsg, S data)>;
    using MailIdList = SDKMailImplement::MailIdList;

    static void Init(const std::string& clientID, SDKMailCallBack callBack,
                     const std::optional<ObjectMap>& param, bool isNewClient,
                     SDKMailImplement::SDKMailDataListCallBack newMailCallBack,
                     SDKMailImplement::SDKMailSyncBriefCompleteCallBack mailSyncBriefCallback,
                     SDKMailImplement::MailIdsFinish mailDeleteCallback);
    static void Deinit();
    static void GetBoxInfo(SDKMailImplement::BoxInfoCallBack callBack);
    // numberOfPage is a count of mails: below 1 or above the configured pull limit, it is replaced
    // by that limit.
    static void GetMailListNew(int64_t startMailID, int numberOfPage, int boxID,
                               SDKMailImplement::SDKMailDataListCallBack callBack);
    static void GetMailContent(int64_t mailId, SDKMailImplement::SDKMailDataCallBack callBack);
    static void DeleteMail(const std::optional<std::string>& gidList,
                           const std::optional<std::string>& nmidList, SDKMailCallBack callBack,
                           bool deleteRelation, const std::optional<ObjectMap>& param);
    // Long lists go out in batches, but callBack runs once, with the collected ids under
    // "id_list".
    static void DeleteMails(const std::optional<std::string>& gidList,
                            const std::optional<MailIdList>& mailIDs, const std::optional<ObjectMap>& param,
                            SDKMailCallBack callBack, bool deleteRelation);
    // callBack stands before param here, while SDKMailImplement takes param first; keep this in
    // mind when forwarding.
    static void DeleteBoxMail(const std::optional<std::string>& boxID,
                              bool reserveUnreadOrAttachmentUnfetched, SDKMailCallBack callBack,
                              const std::optional<ObjectMap>& param);
    static void ReadMail(const std::optional<std::string>& mailID, SDKMailCallBack callBack, bool markRead,
                         const std::optional<ObjectMap>& param);
    static void ReadMails(const std::optional<std::string>& mailIds, SDKMailCallBack callBack,
                          const std::optional<ObjectMap>& param);
    static void ReadMails(const std::optional<MailIdList>& mailIds, SDKMailCallBack callBack,
                          const std::optional<ObjectMap>& param, bool skipHasRead);
    static void CollectionMail(const std::optional<std::string>& mailIDs,
                               const std::optional<std::string>& boxID, SDKMailCallBack callBack,
                               const std::optional<ObjectMap>& param);
    static void SendMail(const std::optional<std::string>& payload, SDKMailCallBack callBack,
                         const std::optional<ObjectMap>& param);
    static void SendMail(const MailStruct& payload, SDKMailCallBack callBack,
                         const std::optional<ObjectMap>& param);
    // A mailIDList of "-1" is refused without a request. resetExpireTime is sent as a number of
    // seconds.
    static void MoveMail(const std::optional<std::string>& mailIDList,
                         const std::optional<std::string>& boxID, SDKMailCallBack callBack,
                         const std::optional<ObjectMap>& param, uint64_t resetExpireTime);
    // SDKMailImplement::CopyMail also needs a timestamp, which this signature doesn't take from
    // the caller.
    static void CopyMail(const std::optional<std::string>& fromGameId,
                         const std::optional<std::string>& fromActualType,
                         const std::optional<std::string>& fromActualId, SDKMailCallBack callBack,
                         const std::optional<ObjectMap>& param);
    // The three share calls accept 1 to 50 ids; anything else is answered with code 2005 and no
    // request.
    static void GetShareMails(const std::optional<MailIdList>& mailIds,
                              SDKMailImplement::MailListFinish callback);
    static void ShareMails(const std::optional<MailIdList>& mailIds,
                           SDKMailImplement::MailIdsFinish callback);
    static void UnShareMails(const std::optional<MailIdList>& mailIds,
                             SDKMailImplement::MailIdsFinish callback);
};

}  // namespace Zel
