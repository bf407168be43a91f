// The mail service's requests and the operations the gameplay reaches through SDKMail.
#include "sdk/services/mail/SDKMailImplement.hpp"

#include <algorithm>

#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/services/mail/MailAnswers.hpp"
#include "sdk/services/mail/MailCacheManager.hpp"

namespace Zel {
namespace {

using MailAnswers::JoinIds;

// LogUtil::I() may give null, in which case the message is dropped and the mail operation carries
// on.
void Log(const std::string& message) {
    if (auto* log = Utils::LogUtil::I()) log->Log(message);
}
void LogError(const std::string& message) {
    if (auto* log = Utils::LogUtil::I()) log->LogError(message);
}

// Spelled with a capital for the log and error texts; request parameters use lowercase "true" and
// "false" instead.
const char* Flag(bool value) { return value ? "True" : "False"; }

// The caller's extra parameters copied (absent counts as empty); own keys are set after.
ObjectMap CopyParam(const std::optional<ObjectMap>& param) { return param ? *param : ObjectMap(); }

// An absent argument and an empty one become the same text, so the server can't tell them apart.
std::string Text(const std::optional<std::string>& text) { return text.value_or(""); }

// The text of a dictionary member ("" when missing or null).
std::string MemberText(const std::optional<ObjectMap>& data, const std::string& key) {
    if (!data) return "";
    auto it = data->find(key);
    if (it == data->end()) return "";
    return TextForm(it->second).value_or("");
}

// Tests presence only: a key whose value is null still counts, whereas MemberText gives "" for it.
bool HasKey(const std::optional<ObjectMap>& data, const std::string& key) {
    return data && data->find(key) != data->end();
}

// Used for log and error texts; absent data gives an empty string rather than a JSON document.
std::string DictJson(const std::optional<ObjectMap>& data) {
    return data ? Qvn::JsonValue(*data).ToText() : std::string();
}

// Callbacks are optional throughout. Invoking an empty std::function would throw
// std::bad_function_call, so callbacks in this code are run through here.
template <class F, class... A>
void Call(const F& callback, A&&... args) {
    if (callback) callback(std::forward<A>(args)...);
}

}  // namespace

// A function-local static is built on first use and lives until the program exits, which is why
// the request callbacks can capture this without holding a reference to keep it alive.
SDKMailImplement& SDKMailImplement::SharedManager() {
    static SDKMailImplement instance;
    return instance;
}

// The usual test for an accepted request. A request can succeed and still carry a refusal in its
// body, so three things must hold: success, a parsed dictionary, and no ErrorMessageKey in it. The
// key alone refuses, even when its value is null or empty.
bool SDKMailImplement::Confirmed(bool success, const std::optional<ObjectMap>& data) {
    return success && data && !HasKey(data, ErrorMessageKey);
}

// The common path of Get, Post, Put and Delete: sends through SDKCore, turns the body into a
// dictionary and hands it to callBack. It doesn't look for server errors in the dictionary; each
// operation does that itself, with Confirmed or its own test. The method travels as an int and is
// cast back to SDKCore::Method here.
void SDKMailImplement::Request(int method, const std::string& path, std::optional<ObjectMap> param,
                               SDKMailImplementCallBack callBack, std::optional<ObjectMap> headers) {
    const auto m = static_cast<SDKCore::Method>(method);
    const bool isGet = m == SDKCore::Method::Get;
    SDKCore::ZELCharacterRequest(
        ServerName, path, m, std::move(param),
        [isGet, callBack = std::move(callBack)](bool success, const std::string& message,
                                                const std::string& body) {
            // Stays absent when the body isn't a JSON object, and Confirmed then reads the answer
            // as a failure even if success is true.
            std::optional<ObjectMap> data;
            // A GET with a blank body counts as an empty answer, so Confirmed can still accept it.
            // For the other methods a blank body gets no such treatment and has to pass
            // ParseObject.
            if (isGet && IsBlank(body)) {
                data.emplace();
            } else if (auto object = MailAnswers::ParseObject(body)) {
                data = MailAnswers::ToDictionary(*object);
            }
            Call(callBack, success, message, data);
        },
        std::move(headers));
}

void SDKMailImplement::Get(const std::string& path, std::optional<ObjectMap> param,
                           SDKMailImplementCallBack callBack, std::optional<ObjectMap> headers) {
    Request(static_cast<int>(SDKCore::Method::Get), path, std::move(param), std::move(callBack),
            std::move(headers));
}
void SDKMailImplement::Post(const std::string& path, std::optional<ObjectMap> param,
                            SDKMailImplementCallBack callBack, std::optional<ObjectMap> headers) {
    Request(static_cast<int>(SDKCore::Method::Post), path, std::move(param), std::move(callBack),
            std::move(headers));
}
void SDKMailImplement::Put(const std::string& path, std::optional<ObjectMap> param,
                           SDKMailImplementCallBack callBack, std::optional<ObjectMap> headers) {
    Request(static_cast<int>(SDKCore::Method::Put), path, std::move(param), std::move(callBack),
            std::move(headers));
}
void SDKMailImplement::Delete(const std::string& path, std::optional<ObjectMap> param,
                              SDKMailImplementCallBack callBack, std::optional<ObjectMap> headers) {
    Request(static_cast<int>(SDKCore::Method::Delete), path, std::move(param), std::move(callBack),
            std::move(headers));
}

// Passes on the confirmed result instead of the raw one, so a body with an error key reaches the
// caller as a failure, with data still attached.
void SDKMailImplement::ServerInfo(const std::optional<ObjectMap>& param, SDKMailImplementCallBack callBack) {
    Get("/info", CopyParam(param), [callBack](bool success, const std::string& message, const auto& data) {
        Call(callBack, Confirmed(success, data), message, data);
    });
}

// Sends no request: the boxes come from the cache, and callBack runs before this method returns.
// The two refusals share code -1, so only the text tells a missing init from an unfinished sync.
void SDKMailImplement::GetBoxInfo(BoxInfoCallBack callBack) {
    if (!_isInit) {
        LogError("邮件SDK必须先初始化才能调用 `SDKMail.GetBoxInfo` 方法");
        Call(callBack, false, -1, "`SDKMail.GetBoxInfo` call method while must init first",
             std::optional<std::vector<BoxInfo>>());
        return;
    }
    // Until the briefs are synced the cache may hold only part of the mails, and the box figures
    // would be incomplete.
    if (!_isGetBriefComplete) {
        LogError("`SDKMail.GetBoxInfo` method must wait sync mail brief complete");
        Call(callBack, false, -1, "`SDKMail.GetBoxInfo` method must wait sync mail brief complete",
             std::optional<std::vector<BoxInfo>>());
        return;
    }
    Call(callBack, true, 0, "success", std::optional<std::vector<BoxInfo>>(MailCacheManager::GetBoxInfo()));
}

// Answers from the cache, before returning. While the brief sync is unfinished it gives a failure
// with an empty list, not an absent one, so a caller that reads the list without checking success
// finds no mails.
void SDKMailImplement::GetMailListNew(int64_t startMailID, int numberOfPage, int boxID,
                                      SDKMailDataListCallBack callBack) {
    if (!_isGetBriefComplete) {
        LogError("`SDKMail.GetMailListNew` method must wait sync mail brief complete");
        Call(callBack, false, "GetMailListNew Failed,Get Brief Not Complete.",
             std::optional<std::vector<MailData>>(std::vector<MailData>()));
        return;
    }
    // Refreshed on each call, so a changed batch size takes effect with the next page.
    MailBriefPullLimit = BatchSize();
    int page = numberOfPage;
    // With a limit of 20, a numberOfPage of 0 or 50 becomes 20, while 5 stays 5.
    if (page < 1 || page > MailBriefPullLimit) {
        Log("Get mail list new,Use configured number of page." + std::to_string(MailBriefPullLimit));
        page = MailBriefPullLimit;
    }
    Call(callBack, true, "success", MailCacheManager::LoadMails(boxID, startMailID, page));
}

// Answers at once when the cached mail already has a body; otherwise asks the server, fills in
// body, attachment and extdata, and saves the mail. The box has to be looked up first, because
// LoadMailsPublic wants it along with the id.
void SDKMailImplement::GetMailContent(int64_t mailId, SDKMailDataCallBack callBack) {
    const int32_t box = MailCacheManager::GetBoxID(mailId);
    auto mails = MailCacheManager::LoadMailsPublic({mailId}, box);
    auto found =
        std::find_if(mails.begin(), mails.end(), [&](const MailData& m) { return m.MailId() == mailId; });
    // Either sign of a missing mail ends here, before found is dereferenced; an end iterator must
    // not be read.
    if (box == MailCacheManager::BoxIdNotFound || found == mails.end()) {
        Call(callBack, false,
             "Get mail content is failed.mail local data not found,mailid: " + std::to_string(mailId),
             std::optional<MailData>());
        return;
    }
    // A copy, because found points into the local mails vector, which is gone by the time the
    // server answers.
    MailData mail = *found;
    if (!Text(mail.Body).empty()) {
        Call(callBack, true, "success", std::optional<MailData>(mail));
        return;
    }
    const int64_t contentId = mail.MailContentId;
    // Keyed by content id, not mail id: while one request is running, a second one for the same
    // content is refused, even if it comes from another mail with that content id. The refused
    // caller isn't queued and has to ask again.
    if (_contentIdDictionary.contains(contentId)) {
        Call(callBack, false, "Get mail content is failed.last http request not finish.",
             std::optional<MailData>());
        return;
    }
    // Marked before the request is sent, so the entry exists however early the answer comes. Each
    // way out of the callback below must reach the matching erase, or this content could not be
    // requested again.
    _contentIdDictionary.insert(contentId);
    ObjectMap param;
    param.InsertOrAssign("nmid", Object(mailId));
    param.InsertOrAssign("mail_content_id", Object(contentId));
    // The callback is mutable because it fills in its own captured copy of the mail.
    Get("/mail/content", std::move(param),
        [this, mail, contentId, callBack](bool success, const std::string& message,
                                          const auto& data) mutable {
            if (!success) {
                // A failed request reports the transport's message; an accepted one with a
                // non-blank error text reports the server's. A blank error text doesn't count as
                // an error here, unlike in Confirmed.
                Call(callBack, false, message, std::optional<MailData>());
            } else if (const std::string error = MemberText(data, ErrorMessageKey); !IsBlank(error)) {
                Call(callBack, false, error, std::optional<MailData>());
            } else {
                // Missing or null members become "". A mail whose body comes back empty doesn't
                // pass the cached-body check above on its own, so it isn't treated as fetched.
                mail.Body = MemberText(data, "body");
                mail.Attachment = MemberText(data, "attr");
                mail.Extdata = MemberText(data, "extdata");
                Call(callBack, true, "success", std::optional<MailData>(mail));
                // Saved after the callback has run, so code inside the callback can't yet rely on
                // the cache holding the new body.
                MailCacheManager::SaveMail(mail);
            }
            // Released last, so a call for the same content made from inside callBack is still
            // refused as unfinished.
            _contentIdDictionary.erase(contentId);
        });
}

// Deletes the list batch by batch. Each batch starts from the callback of the one before, so they
// run strictly in order and stop at the first failure. startIndex and result carry the progress
// from round to round; callBack runs once, at the end or at the failure.
void SDKMailImplement::DeleteMails(const std::optional<std::string>& gidList,
                                   const std::optional<MailIdList>& mailIds,
                                   const std::optional<ObjectMap>& param, SDKMailImplementCallBack callBack,
                                   bool deleteRelation, int startIndex, std::optional<ObjectList> result,
                                   bool isInternalCall) {
    // Later batches work on the first call's copy (captured below).
    const std::optional<MailIdList> ids = mailIds;
    // The number in the text tells the cases apart: 0 for an empty list, -1 for an absent one.
    if (!ids || ids->empty()) {
        Log("Fail delete mails while ids empty.");
        Call(callBack, false, "Mail ids empty.mailsCount = " + std::to_string(ids ? 0 : -1),
             std::optional<ObjectMap>(ObjectMap()));
        return;
    }
    (void)isInternalCall;
    const int count = static_cast<int>(ids->size());
    startIndex = std::max(startIndex, 0);
    // With 120 ids and a batch size of 50, the rounds start at 0, 50 and 100 and take 50, 50 and
    // 20 ids.
    const int length = std::min(count - startIndex, BatchSize());
    const MailIdList batch(ids->begin() + startIndex, ids->begin() + startIndex + length);
    DeleteMailsDirectly(
        gidList, batch, param,
        [=, this](bool success, const std::string& message, const std::optional<ObjectMap>& data) {
            // The captured result is const inside the lambda, so ids are added to a copy, which is
            // then passed to the next round.
            std::optional<ObjectList> collected = result;
            const bool ok = Confirmed(success, data);
            if (ok) {
                auto it = data->find("id_list");
                // Collects the ids the server reports as deleted, not the ids asked for. An
                // accepted answer without a list adds nothing and the run goes on.
                if (it != data->end())
                    if (const auto* list = it->second.GetList(); list && !list->empty()) {
                        if (!collected) collected.emplace();
                        collected->insert(collected->end(), list->begin(), list->end());
                    }
                // Uses the length of the batch just sent. BatchSize() is read again in each round,
                // and a changed value here would skip or repeat ids.
                const int next = startIndex + length;
                if (next < count) {
                    DeleteMails(gidList, ids, param, callBack, deleteRelation, next, collected, true);
                    return;
                }
            }
            // Keeps the other members of the last answer but replaces its "id_list" with the ids
            // of all rounds so far, or null if none were collected. If round 3 fails, the caller
            // gets a failure that still lists what rounds 1 and 2 deleted; those deletions are not
            // undone.
            ObjectMap answer = data ? *data : ObjectMap();
            answer.InsertOrAssign("id_list", collected ? Object(*collected) : Object());
            Call(callBack, success, message, std::optional<ObjectMap>(std::move(answer)));
        },
        deleteRelation);
}

// Sends one batch and drops it from the cache once confirmed. The callback gets the confirmed
// result, which is what DeleteMails bases its decision to continue on.
void SDKMailImplement::DeleteMailsDirectly(const std::optional<std::string>& gidList,
                                           const MailIdList& mailIDs, const std::optional<ObjectMap>& param,
                                           SDKMailImplementCallBack callBack, bool deleteRelation) {
    if (mailIDs.empty()) {
        Log("Fail delete mails while total empty.");
        Call(callBack, false, "Fail delete mails while total empty.", std::optional<ObjectMap>());
        return;
    }
    ObjectMap p = CopyParam(param);
    // Sent as text, while the flag in DeleteBoxMail goes out as a real bool; the two forms are not
    // interchangeable on the wire.
    p.InsertOrAssign("del_relation", Object(deleteRelation ? "true" : "false"));
    p.InsertOrAssign("gid_list", Object(Text(gidList)));
    p.InsertOrAssign("nmid_list", Object(JoinIds(mailIDs)));
    Delete("/mail", std::move(p),
           [mailIDs, callBack](bool success, const std::string& message, const auto& data) {
               const bool ok = Confirmed(success, data);
               if (ok) MailCacheManager::RemoveMail(mailIDs);
               Call(callBack, ok, message, data);
           });
}

void SDKMailImplement::DeleteBoxMail(const std::optional<std::string>& boxID,
                                     bool reserveUnreadOrAttachmentUnfetched,
                                     const std::optional<ObjectMap>& param,
                                     SDKMailImplementCallBack callBack) {
    ObjectMap p = CopyParam(param);
    p.InsertOrAssign("box_id", Object(Text(boxID)));
    p.InsertOrAssign("reserve_unread_or_attachment_unfetched", Object(reserveUnreadOrAttachmentUnfetched));
    // The server gets the box id as the caller wrote it, and the cache needs a number. It is
    // converted here so that the callback captures a plain int.
    const int32_t box = MailAnswers::Int32OrZero(Text(boxID));
    Delete("/mail/box", std::move(p),
           [box, callBack](bool success, const std::string& message, const auto& data) {
               const bool ok = Confirmed(success, data);
               if (ok) MailCacheManager::RemoveMailWithBoxId(box);
               Call(callBack, ok, message, data);
           });
}

// Marks a single mail. The id goes to the server as text and to the cache as a number, and the
// cache changes only after a confirmed answer.
void SDKMailImplement::ReadMail(const std::optional<std::string>& mailID,
                                const std::optional<ObjectMap>& param, SDKMailImplementCallBack callBack,
                                bool markRead) {
    ObjectMap p = CopyParam(param);
    p.InsertOrAssign("nmid", Object(Text(mailID)));
    p.InsertOrAssign("mark_read", Object(markRead ? "true" : "false"));
    const int64_t id = MailAnswers::Int64OrZero(Text(mailID));
    Put("/mail/read", std::move(p),
        [id, callBack](bool success, const std::string& message, const auto& data) {
            const bool ok = Confirmed(success, data);
            // Marked read whatever markRead said, as the cache has always done.
            if (ok) MailCacheManager::UpdateIsRead({id}, true);
            Call(callBack, ok, message, data);
        });
}

// Follows the same chain of batches as DeleteMails: one request at a time, a stop at the first
// failure, and one final callBack with the collected "id_list".
void SDKMailImplement::ReadMails(const std::optional<MailIdList>& mailIds,
                                 const std::optional<ObjectMap>& param, SDKMailImplementCallBack callBack,
                                 int startIndex, std::optional<ObjectList> result, bool skipHasRead,
                                 bool isInternalCall) {
    // A copy of its own, since mailIds is a reference and the callback needs the list after this
    // call has returned.
    const std::optional<MailIdList> ids = mailIds;
    if (!ids || ids->empty()) {
        Log("Fail read mails while ids empty.");
        Call(callBack, false, "Mail ids empty.", std::optional<ObjectMap>(ObjectMap()));
        return;
    }
    (void)isInternalCall;
    const int count = static_cast<int>(ids->size());
    startIndex = std::max(startIndex, 0);
    const int length = std::min(count - startIndex, BatchSize());
    const MailIdList batch(ids->begin() + startIndex, ids->begin() + startIndex + length);
    ReadMailsDirectly(
        JoinIds(batch), param,
        [=, this](bool success, const std::string& message, const std::optional<ObjectMap>& data) {
            std::optional<ObjectList> collected = result;
            if (Confirmed(success, data)) {
                // Created on the first confirmed batch. If that batch fails, collected stays
                // absent and "id_list" is answered as null.
                if (!collected) collected.emplace();
                // The ids come from the batch that was sent, not from the answer, so a confirmed
                // batch counts as read in full.
                for (int64_t id : batch) collected->push_back(Object(id));
                const int next = startIndex + length;
                if (next < count) {
                    // Passes the whole list on with a new start instead of a shortened list, so
                    // positions stay valid across rounds.
                    ReadMails(ids, param, callBack, next, collected, skipHasRead, true);
                    return;
                }
            }
            // On a failure in a later batch, the ids of the earlier ones are still listed; they
            // are already marked read on the server and in the cache.
            ObjectMap answer = data ? *data : ObjectMap();
            answer.InsertOrAssign("id_list", collected ? Object(*collected) : Object());
            Call(callBack, success, message, std::optional<ObjectMap>(std::move(answer)));
        });
}

// Takes the ids as joined text, sends that text, and splits it again for the cache update, so both
// work from the same list.
void SDKMailImplement::ReadMailsDirectly(const std::string& mailIdList, const std::optional<ObjectMap>& param,
                                         SDKMailImplementCallBack callBack) {
    ObjectMap p = CopyParam(param);
    p.InsertOrAssign("nmid_list", Object(mailIdList));
    Put("/mail/read/mark", std::move(p),
        [mailIdList, callBack](bool success, const std::string& message, const auto& data) {
            const bool ok = Confirmed(success, data);
            if (ok) MailCacheManager::UpdateIsRead(MailAnswers::SplitIdsOrZero(mailIdList), true);
            Call(callBack, ok, message, data);
        });
}

// Touches no cache: the callback only learns whether the server accepted the payload. An absent
// payload is sent as empty text.
void SDKMailImplement::SendMail(const std::optional<std::string>& payload,
                                const std::optional<ObjectMap>& param, SDKMailImplementCallBack callBack) {
    ObjectMap p = CopyParam(param);
    p.InsertOrAssign("payload", Object(Text(payload)));
    p.InsertOrAssign("bundle_id", Object(Utils::CommonUtil::GetBundleId()));
    Post("/new/mail", std::move(p), [callBack](bool success, const std::string& message, const auto& data) {
        Call(callBack, Confirmed(success, data), message, data);
    });
}

// Moves mails on the server first and in the cache after it agrees. The ids and the box are
// converted before sending, so the callback doesn't depend on the caller's strings.
void SDKMailImplement::MoveMail(const std::optional<std::string>& mailIDList,
                                const std::optional<std::string>& boxID,
                                const std::optional<ObjectMap>& param, SDKMailImplementCallBack callBack,
                                uint64_t resetExpireTime) {
    std::string trimmed = Text(mailIDList);
    const auto first = trimmed.find_first_not_of(" \t\r\n\v\f");
    // A blank text has no first character to keep, and substr with npos would throw
    // std::out_of_range. For " -1 " first is 1 and the last kept position is 2, giving a length of
    // 2 and "-1".
    trimmed = first == std::string::npos
                  ? ""
                  : trimmed.substr(first, trimmed.find_last_not_of(" \t\r\n\v\f") - first + 1);
    // Only a list that is exactly "-1" stops here; "5,-1" is sent on.
    if (trimmed == "-1") {
        Log("SDKMailImplement MoveMail mailIDList is -1,do not send request to server.");
        Call(callBack, false, "mailIDList is -1,do not send request to server.", std::optional<ObjectMap>());
        return;
    }
    ObjectMap p = CopyParam(param);
    // The untrimmed text is sent; trimming served only the comparison above.
    p.InsertOrAssign("nmid_list", Object(Text(mailIDList)));
    p.InsertOrAssign("box_id", Object(Text(boxID)));
    p.InsertOrAssign("reset_expire_after_seconds", Object(resetExpireTime));
    const auto ids = MailAnswers::SplitIdsOrZero(Text(mailIDList));
    const int32_t box = MailAnswers::Int32OrZero(Text(boxID));
    Put("/mail/move", std::move(p),
        [ids, box, callBack](bool success, const std::string& message, const auto& data) {
            const std::string error = MemberText(data, ErrorMessageKey);
            // Judges by the error text, not by the key as Confirmed does: an error member that is
            // null or empty still lets the move through.
            if (success && data && error.empty()) {
                MailCacheManager::MoveMail(ids, box);
                Call(callBack, true, message, data);
            } else if (!error.empty()) {
                // The server's own error text replaces the transport message when there is one.
                // The last branch covers a failed request or an unparsed body without such a text.
                Call(callBack, false, error, data);
            } else {
                Call(callBack, false, message, data);
            }
        });
}

// Leaves the cache alone; copied mails are not added to it here. The caller gets the confirmed
// result and the server's dictionary.
void SDKMailImplement::CopyMail(const std::optional<std::string>& fromGameId,
                                const std::optional<std::string>& fromActualType,
                                const std::optional<std::string>& fromActualId, int64_t fromTimestamp,
                                const std::optional<ObjectMap>& param, SDKMailImplementCallBack callBack) {
    ObjectMap p = CopyParam(param);
    p.InsertOrAssign("from_game_id", Object(Text(fromGameId)));
    p.InsertOrAssign("from_actual_type", Object(Text(fromActualType)));
    p.InsertOrAssign("from_actual_id", Object(Text(fromActualId)));
    p.InsertOrAssign("from_timestamp", Object(fromTimestamp));
    Put("/mail/copy", std::move(p), [callBack](bool success, const std::string& message, const auto& data) {
        Call(callBack, Confirmed(success, data), message, data);
    });
}

namespace {

constexpr size_t kShareLimit = 50;

// True for 1 to 50 ids: 50 passes, 51 does not. The share calls dereference the optional only
// after this test, so it also guards against an absent list.
bool ShareCountOk(const std::optional<SDKMailImplement::MailIdList>& ids) {
    return ids && !ids->empty() && ids->size() <= kShareLimit;
}
// Gives -1 for an absent list, so the log can tell it from an empty one, which gives 0.
std::string ShareCount(const std::optional<SDKMailImplement::MailIdList>& ids) {
    return std::to_string(ids ? static_cast<int64_t>(ids->size()) : -1);
}
// The share requests name their list "nmids", unlike the "nmid_list" of delete, read and move.
ObjectMap NmidsParam(const SDKMailImplement::MailIdList& ids) {
    ObjectMap p;
    p.InsertOrAssign("nmids", Object(JoinIds(ids)));
    return p;
}

}  // namespace

// Three codes reach the callback: 2005 for arguments refused here without a request, 2000 for an
// accepted answer, and 2001 for a failed request or one with an error code in it. Nothing is
// written to the cache.
void SDKMailImplement::GetShareMails(const std::optional<MailIdList>& mailIds, MailListFinish callback) {
    if (!ShareCountOk(mailIds)) {
        Log("Fail get share mails while empty or id's length exceeded limit 50? length=" +
            ShareCount(mailIds));
        Call(callback, false, 2005, "Get share args empty or id's length exceeded limit 50",
             std::optional<std::vector<MailData>>());
        return;
    }
    Get("/mail/share", NmidsParam(*mailIds),
        [callback](bool success, const std::string& message, const std::optional<ObjectMap>& data) {
            // The share calls look for ErrorMessageCode rather than ErrorMessageKey. An absent
            // dictionary has no such key, so a successful request with an unreadable body still
            // counts as accepted.
            if (success && !HasKey(data, ErrorMessageCode)) {
                // Absent means the answer had no "info" list; present but empty means the list had
                // no mails. The log shows the first as -1 and the second as 0.
                std::optional<std::vector<MailData>> mails;
                int64_t count = -1;
                if (data) {
                    auto it = data->find("info");
                    if (it != data->end() && it->second.GetList()) {
                        mails.emplace();
                        // Read back through the JSON form the records are built from.
                        const MailJson info = MailJson::parse(it->second.ToText(), nullptr, false);
                        // An entry that isn't an object becomes a record built from an empty
                        // object instead of being skipped, so positions match the server's list.
                        for (const auto& item : info)
                            mails->push_back(item.is_object() ? MailData(item)
                                                              : MailData(MailJson::object()));
                        count = static_cast<int64_t>(mails->size());
                    }
                }
                Log("Succeed get share mails " + message + " " + std::to_string(count));
                Call(callback, true, 2000, message, mails);
                return;
            }
            const std::string error = MemberText(data, ErrorMessageKey);
            Log(std::string("Error get share mails success=") + Flag(success) + " message=" + message +
                " errorMsg=" + error + " data=" + DictJson(data));
            // success is the request's own result, so it is true when the server answered with an
            // error code. Callers have to check for 2000 to recognise an accepted answer.
            Call(callback, success, 2001, "Error! message=" + message + " errorMsg=" + error,
                 std::optional<std::vector<MailData>>());
        });
}

// Shares the mails and flags them in the cache once accepted. The caller gets the requested ids
// back, not a list from the server.
void SDKMailImplement::ShareMails(const std::optional<MailIdList>& mailIds, MailIdsFinish callback) {
    if (!ShareCountOk(mailIds)) {
        Log("Fail share mails while empty or id's length exceeded limit 50? length=" + ShareCount(mailIds));
        Call(callback, false, 2005, "Share args empty or id's length exceeded limit 50.",
             std::optional<MailIdList>());
        return;
    }
    // Copied because the callback runs after the caller's list may be gone, and both the cache
    // update and the answer need it.
    const MailIdList ids = *mailIds;
    Put("/mail/share", NmidsParam(ids),
        [ids, callback](bool success, const std::string& message, const std::optional<ObjectMap>& data) {
            if (success && !HasKey(data, ErrorMessageCode)) {
                Log("Succeed share mails " + message + " " +
                    std::to_string(data ? static_cast<int64_t>(data->size()) : -1));
                // Done before callback, so code in the callback already finds the mails flagged as
                // shared.
                MailCacheManager::UpdateIsShared(ids, true);
                Call(callback, true, 2000, message, std::optional<MailIdList>(ids));
                return;
            }
            // The raw dictionary is part of the text the caller receives here, while UnShareMails
            // puts it in the log only.
            const std::string detail = MemberText(data, ErrorMessageKey) + " data=" + DictJson(data);
            const std::string text = std::string("Error share mails success=") + Flag(success) +
                                     " message=" + message + " errorMsg=" + detail;
            Log(text);
            // The ids are returned even on this failure, so the caller knows which request it
            // belongs to; a 2005 refusal returns none.
            Call(callback, success, 2001, text, std::optional<MailIdList>(ids));
        });
}

// Mirrors ShareMails on the same path with DELETE instead of PUT, with the same limits, codes and
// returned ids.
void SDKMailImplement::UnShareMails(const std::optional<MailIdList>& mailIds, MailIdsFinish callback) {
    if (!ShareCountOk(mailIds)) {
        Log("Fail UnShare mails while empty or id's length exceeded limit 50? length=" + ShareCount(mailIds));
        Call(callback, false, 2005, "UnShare args empty or id's length exceeded limit 50.",
             std::optional<MailIdList>());
        return;
    }
    const MailIdList ids = *mailIds;
    Delete("/mail/share", NmidsParam(ids),
           [ids, callback](bool success, const std::string& message, const std::optional<ObjectMap>& data) {
               if (success && !HasKey(data, ErrorMessageCode)) {
                   Log("Succeed UnShare mails " + message + " " + DictJson(data));
                   // Clears the flag only after acceptance; on a failure the cache goes on showing
                   // the mails as they were.
                   MailCacheManager::UpdateIsShared(ids, false);
                   Call(callback, true, 2000, message, std::optional<MailIdList>(ids));
                   return;
               }
               const std::string error = MemberText(data, ErrorMessageKey);
               Log(std::string("Error UnShare mails success=") + Flag(success) + " message=" + message +
                   " errorMsg=" + error + " data=" + DictJson(data));
               Call(callback, success, 2001,
                    std::string("Error UnShare mails success=") + Flag(success) + " message=" + message +
                        " errorMsg=" + error,
                    std::optional<MailIdList>(ids));
           });
}

}  // namespace Zel
