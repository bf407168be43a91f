/*
 * Passes the gameplay's mail calls to the one shared SDKMailImplement, filling in some arguments
 * the gameplay does not choose and turning some id texts into id lists. Methods that begin with
 * Opened end there when the mail service is closed, after answering their callback. Init hands
 * over the client id and the handlers before it calls ServerInfo. Some methods end in another of
 * this class, such as DeleteMail in DeleteMails; the share calls run inside Guarded, which turns
 * an exception into an answer.
 */
#include "sdk/services/mail/SDKMail.hpp"

#include <exception>

#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/services/mail/MailAnswers.hpp"

namespace Zel {
namespace {

SDKMailImplement& Impl() { return SDKMailImplement::SharedManager(); }

// False (with the warning and the refusal to the callback) when the mail service is closed.
bool Opened(const SDKMail::SDKMailCallBack& callBack) {
    // Read again on each call, so a change of the status counts from the next call on. A refusal
    // reaches callBack on the caller's thread, before the public method returns.
    if (V3SDKManager::Instance().ServiceStatus()->MailServiceOpened) return true;
    if (auto* log = Utils::LogUtil::I()) log->LogWarning(SDKMail::ServiceClosed);
    if (callBack) callBack(false, SDKMail::ServiceClosed, std::nullopt);
    return false;
}

// Starting a share request never throws to the gameplay: a failure answers 2009.
template <class T, class F>
void Guarded(const OnZelFinish<std::optional<T>>& callback, const char* what, F&& start) {
    // Covers only what start throws before it returns; whatever happens later is outside this try.
    // In ShareMails, an exception with the text timeout is answered with "Exception share
    // mails.e=timeout".
    try {
        start();
    } catch (const std::exception& e) {
        if (auto* log = Utils::LogUtil::I()) log->Log(std::string(what) + e.what());
        if (callback) callback(false, 2009, std::string(what) + e.what(), std::nullopt);
    }
}

}  // namespace

void SDKMail::Init(const std::string& clientID, SDKMailCallBack callBack,
                   const std::optional<ObjectMap>& param, bool,
                   SDKMailImplement::SDKMailDataListCallBack newMailCallBack,
                   SDKMailImplement::SDKMailSyncBriefCompleteCallBack mailSyncBriefCallback,
                   SDKMailImplement::MailIdsFinish mailDeleteCallback) {
    // Tests the status itself instead of through Opened: a closed service is logged, nothing is
    // started and callBack is not called.
    if (!V3SDKManager::Instance().ServiceStatus()->MailServiceOpened) {
        if (auto* log = Utils::LogUtil::I()) log->LogWarning(ServiceClosed);
        return;
    }
    // Set first, so the id is in place for the two calls below. callBack goes only to ServerInfo;
    // the other three handlers are handed over before it.
    Impl().ClientID = clientID;
    Impl().Init(std::move(newMailCallBack), std::move(mailSyncBriefCallback), std::move(mailDeleteCallback));
    Impl().ServerInfo(param, std::move(callBack));
}

void SDKMail::Deinit() { Impl().DeInit(); }

void SDKMail::GetBoxInfo(SDKMailImplement::BoxInfoCallBack callBack) {
    Impl().GetBoxInfo(std::move(callBack));
}

void SDKMail::GetMailListNew(int64_t startMailID, int numberOfPage, int boxID,
                             SDKMailImplement::SDKMailDataListCallBack callBack) {
    Impl().GetMailListNew(startMailID, numberOfPage, boxID, std::move(callBack));
}

void SDKMail::GetMailContent(int64_t mailId, SDKMailImplement::SDKMailDataCallBack callBack) {
    Impl().GetMailContent(mailId, std::move(callBack));
}

void SDKMail::DeleteMail(const std::optional<std::string>& gidList,
                         const std::optional<std::string>& nmidList, SDKMailCallBack callBack,
                         bool deleteRelation, const std::optional<ObjectMap>& param) {
    if (!Opened(callBack)) return;
    // An absent nmidList is split like an empty text. The argument order differs: DeleteMails
    // takes param before the callback, DeleteMail after it. Opened took callBack by const
    // reference, so it is still whole for this move.
    DeleteMails(gidList, MailAnswers::SplitIdsSkipping(nmidList.value_or("")), param, std::move(callBack),
                deleteRelation);
}

void SDKMail::DeleteMails(const std::optional<std::string>& gidList, const std::optional<MailIdList>& mailIDs,
                          const std::optional<ObjectMap>& param, SDKMailCallBack callBack,
                          bool deleteRelation) {
    // The last three arguments are fixed here, also for calls that come through DeleteMail.
    Impl().DeleteMails(gidList, mailIDs, param, std::move(callBack), deleteRelation, 0, std::nullopt, false);
}

void SDKMail::DeleteBoxMail(const std::optional<std::string>& boxID, bool reserveUnreadOrAttachmentUnfetched,
                            SDKMailCallBack callBack, const std::optional<ObjectMap>& param) {
    if (!Opened(callBack)) return;
    Impl().DeleteBoxMail(boxID, reserveUnreadOrAttachmentUnfetched, param, std::move(callBack));
}

void SDKMail::ReadMail(const std::optional<std::string>& mailID, SDKMailCallBack callBack, bool markRead,
                       const std::optional<ObjectMap>& param) {
    if (!Opened(callBack)) return;
    Impl().ReadMail(mailID, param, std::move(callBack), markRead);
}

void SDKMail::ReadMails(const std::optional<std::string>& mailIds, SDKMailCallBack callBack,
                        const std::optional<ObjectMap>& param) {
    // Stays unset when mailIds is absent, so no list and an empty list remain different on the way
    // down.
    std::optional<MailIdList> ids;
    if (mailIds) ids = MailAnswers::SplitIdsOrZero(*mailIds);
    // An id list as the first argument selects the overload below, so this is not a recursion.
    ReadMails(ids, std::move(callBack), param, true);
}

void SDKMail::ReadMails(const std::optional<MailIdList>& mailIds, SDKMailCallBack callBack,
                        const std::optional<ObjectMap>& param, bool) {
    Impl().ReadMails(mailIds, param, std::move(callBack), 0, std::nullopt, true, false);
}

void SDKMail::CollectionMail(const std::optional<std::string>& mailIDs,
                             const std::optional<std::string>& boxID, SDKMailCallBack callBack,
                             const std::optional<ObjectMap>& param) {
    if (!Opened(callBack)) return;
    // The same implementation call that MoveMail makes when its resetExpireTime is 0.
    Impl().MoveMail(mailIDs, boxID, param, std::move(callBack), 0);
}

void SDKMail::SendMail(const std::optional<std::string>& payload, SDKMailCallBack callBack,
                       const std::optional<ObjectMap>& param) {
    if (!Opened(callBack)) return;
    Impl().SendMail(payload, param, std::move(callBack));
}

void SDKMail::SendMail(const MailStruct& payload, SDKMailCallBack callBack,
                       const std::optional<ObjectMap>& param) {
    // Asked before the JSON is built, so a closed service costs no conversion. The text overload
    // asks again; since a refusal here returns, callBack gets at most one refusal.
    if (!Opened(callBack)) return;
    SendMail(std::optional<std::string>(payload.ToJsonText()), std::move(callBack), param);
}

void SDKMail::MoveMail(const std::optional<std::string>& mailIDList, const std::optional<std::string>& boxID,
                       SDKMailCallBack callBack, const std::optional<ObjectMap>& param,
                       uint64_t resetExpireTime) {
    if (!Opened(callBack)) return;
    Impl().MoveMail(mailIDList, boxID, param, std::move(callBack), resetExpireTime);
}

void SDKMail::CopyMail(const std::optional<std::string>& fromGameId,
                       const std::optional<std::string>& fromActualType,
                       const std::optional<std::string>& fromActualId, SDKMailCallBack callBack,
                       const std::optional<ObjectMap>& param) {
    if (!Opened(callBack)) return;
    Impl().CopyMail(fromGameId, fromActualType, fromActualId, 0, param, std::move(callBack));
}

void SDKMail::GetShareMails(const std::optional<MailIdList>& mailIds,
                            SDKMailImplement::MailListFinish callback) {
    // callback is not moved into the call, because Guarded still needs it if the start throws. The
    // lambda can capture by reference since Guarded runs it before returning. The two methods
    // below rely on the same.
    Guarded<std::vector<MailData>>(
        callback, "Exception get share mails.e=", [&] { Impl().GetShareMails(mailIds, callback); });
}

void SDKMail::ShareMails(const std::optional<MailIdList>& mailIds, SDKMailImplement::MailIdsFinish callback) {
    Guarded<MailIdList>(callback, "Exception share mails.e=", [&] { Impl().ShareMails(mailIds, callback); });
}

void SDKMail::UnShareMails(const std::optional<MailIdList>& mailIds,
                           SDKMailImplement::MailIdsFinish callback) {
    Guarded<MailIdList>(callback,
                        "Exception UnShare mails.e=", [&] { Impl().UnShareMails(mailIds, callback); });
}

}  // namespace Zel
