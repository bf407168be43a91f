// The mail service's background side: start and stop, the first synchronisation, brief
// fetching, polling, new and lost mail, and the reactions to the SDK's events.
#include <algorithm>
#include <any>

#include "sdk/chat/ChatClient.hpp"
#include "sdk/chat/ChatTimer.hpp"
#include "sdk/chat/InternalChatHandler.hpp"
#include "sdk/chat/Payload.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Tool/MailTool.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/services/mail/MailAnswers.hpp"
#include "sdk/services/mail/MailCacheManager.hpp"
#include "sdk/services/mail/SDKMailImplement.hpp"

namespace Zel {
namespace {

using Chat::Utils::ZelThreadMgr;
using Tool::MailTool;

// Drops the message when there is no log instance, so it can be called at any point of start or
// stop.
void Log(const std::string& message) {
    if (auto* log = Utils::LogUtil::I()) log->Log(message);
}

const char* Flag(bool value) { return value ? "True" : "False"; }
// An absent list is reported as -1, which keeps it apart from an empty one, reported as 0, in the
// logs and error messages.
std::string Count(const std::optional<SDKMailImplement::MailIdList>& ids) {
    return std::to_string(ids ? static_cast<int64_t>(ids->size()) : -1);
}

template <class F, class... A>
void Call(const F& callback, A&&... args) {
    // Calling an empty std::function throws std::bad_function_call, so this test is what lets
    // callers pass {} when they do not want the result.
    if (callback) callback(std::forward<A>(args)...);
}

// A dictionary value back in the JSON form the records are read from (null for other kinds).
MailJson AsJson(const Object& value) {
    if (!value.GetList() && !value.GetMap()) return MailJson();
    // The last argument turns parse exceptions off: text that cannot be parsed comes back as a
    // discarded value instead of throwing inside an answer handler.
    return MailJson::parse(value.ToText(), nullptr, false);
}

std::string DictText(const std::optional<ObjectMap>& data) {
    return data ? Object(*data).ToText() : std::string();
}

// The result points into the dictionary, so it may be used just as long as that dictionary lives
// unchanged. Null stands for both an absent dictionary and an absent key.
const Object* Member(const std::optional<ObjectMap>& data, const std::string& key) {
    if (!data) return nullptr;
    auto it = data->find(key);
    return it == data->end() ? nullptr : &it->second;
}

// The ids of a list member of the dictionary (integers and decimal texts; others skipped).
std::optional<SDKMailImplement::MailIdList> Ids(const std::optional<ObjectMap>& data,
                                                const std::string& key) {
    const Object* member = Member(data, key);
    // No list at all gives nullopt, while a list without usable ids gives an empty list.
    // GetMailIDList depends on the difference: nullopt leads to a retry, an empty list is a valid
    // answer saying that the server holds no mail.
    if (!member || !member->GetList()) return std::nullopt;
    SDKMailImplement::MailIdList out;
    for (const auto& item : *member->GetList())
        if (auto id = MailAnswers::IdOf(item)) out.push_back(*id);
    return out;
}

SDKMailImplement::MailIdList IdsOf(const std::optional<std::vector<LostMail>>& mails) {
    SDKMailImplement::MailIdList out;
    if (mails)
        for (const auto& m : *mails) out.push_back(m.nmid);
    return out;
}

// The event's object, the service itself.
EventListener Listener() { return &SDKMailImplement::SharedManager(); }

}  // namespace

// ---- start and stop ----

void SDKMailImplement::Init(SDKMailDataListCallBack newMailCallback,
                            SDKMailSyncBriefCompleteCallBack mailSyncBriefCallback,
                            MailIdsFinish mailDeleteCallback) {
    Log("Initialing mail sdk.");
    _newMailcallBack = std::move(newMailCallback);
    _mailSyncBriefCallback = std::move(mailSyncBriefCallback);
    _mailDeleteCallback = std::move(mailDeleteCallback);
    V3SDKManager& sdk = V3SDKManager::Instance();
    // Taken before the events are registered, because OnCharacterLogin compares against it to
    // ignore a login of the character the service already serves. CharacterInfo() is dereferenced
    // here, so a character must be present when Init is called.
    _characterId = sdk.CharacterInfo()->CharacterId;

    for (const char* name :
         {Chat::InternalChatHandler::ChatHandlerOnLogin, Chat::InternalChatHandler::ChatHandlerOnReLogin})
        sdk.RegisterEvent(
            std::string(name), [](const EventArgs&) { SharedManager().ChatOnLogin(); }, Listener());
    sdk.RegisterEvent(
        V3EventType::NewMailToGroup,
        [](const EventArgs& args) {
            SharedManager().OnNewMailToGroupEvent(args.empty() ? nullptr : &args[0]);
        },
        Listener());
    sdk.RegisterEvent(
        V3EventType::GroupMemberAdd,
        [](const EventArgs& args) {
            SharedManager().OnGroupMemberAddEvent(args.empty() ? nullptr : &args[0]);
        },
        Listener());
    sdk.RegisterEvent(
        V3EventType::OnApplicationPause,
        [](const EventArgs& args) {
            // The pointer form of any_cast gives null for another type instead of throwing. A
            // missing or mistyped argument is therefore handled as "not paused".
            const bool* paused = args.empty() ? nullptr : std::any_cast<bool>(&args[0]);
            SharedManager().OnApplicationPause(paused && *paused);
        },
        Listener());
    sdk.RegisterEvent(
        V3EventType::OnApplicationQuit, [](const EventArgs&) { SharedManager().OnApplicationQuit(); },
        Listener());
    sdk.RegisterEvent(
        V3EventType::OnCharacterLogin,
        [](const EventArgs& args) {
            const std::string* id = args.empty() ? nullptr : std::any_cast<std::string>(&args[0]);
            SharedManager().OnCharacterLogin(id ? *id : std::string());
        },
        Listener());

    // Both flags go back to false before the first request, since DeInit leaves them as they were.
    // A value kept from an earlier run would let new mail through before this run's
    // synchronisation has finished.
    _isGetBriefComplete = false;
    _isSyncMailStatusComplete = false;
    // The cache has to be ready before GetMailIDList below, whose answer compares the server's ids
    // with the cached ones and saves briefs into the cache.
    MailCacheManager::Init();
    // Briefs that went missing from the cache are fetched again, after the cache's call.
    MailCacheManager::SetMissingMailFetcher([](const MailCacheManager::MailIdList& ids) {
        // The fetch passes false for the first synchronisation, so it leaves the completion flag
        // alone, and an empty callback, because the result matters just for its effect on the
        // cache.
        ZelThreadMgr::RunInMainThread(
            [ids] { SharedManager().GetMailBrief(ids, {}, 0, std::nullopt, false, false); });
    });
    // The argument is the attempt number, starting at 1, not a number of mails.
    GetMailIDList(1);

    sdk.RegisterEvent(
        V3EventType::RefreshMail,
        [](const EventArgs& args) {
            SharedManager().OnRefreshMailEvent(args.empty() ? nullptr : &args[0], args.size());
        },
        Listener());
    sdk.RegisterEvent(
        V3EventType::MailStatusChange,
        [](const EventArgs& args) {
            SharedManager().OnMailStatusChangeEvent(args.empty() ? nullptr : &args[0]);
        },
        Listener());
    StartHeartBeat();
    // Set last: OnCharacterLogin does nothing until this is true, so it cannot touch the mail box
    // index while the service is still starting.
    _isInit = true;
}

void SDKMailImplement::DeInit() {
    Log("DeInitial mail sdk.");
    // Later code tests these fields before use, so an answer that arrives after this point finds
    // no callback to queue. A call queued earlier for new mail or the end of synchronisation holds
    // its own copy and is not affected.
    _newMailcallBack = nullptr;
    _mailSyncBriefCallback = nullptr;
    _mailDeleteCallback = nullptr;
    V3SDKManager& sdk = V3SDKManager::Instance();
    sdk.UnregisterEvent(std::string(Chat::InternalChatHandler::ChatHandlerOnLogin), Listener());
    sdk.UnregisterEvent(std::string(Chat::InternalChatHandler::ChatHandlerOnReLogin), Listener());
    for (V3EventType type : {V3EventType::NewMailToGroup, V3EventType::GroupMemberAdd,
                             V3EventType::OnApplicationPause, V3EventType::OnApplicationQuit})
        sdk.UnregisterEvent(type, Listener());
    // The fetcher is taken away before the cache shuts down, so that the shutdown cannot start
    // another brief request through it.
    MailCacheManager::SetMissingMailFetcher({});
    MailCacheManager::DeInit();
    for (V3EventType type :
         {V3EventType::RefreshMail, V3EventType::MailStatusChange, V3EventType::OnCharacterLogin})
        sdk.UnregisterEvent(type, Listener());
    // This also releases the timer, which the next Init needs: StartHeartBeat returns early while
    // one is held.
    StopHeartBeat();
    // Waiting timers belong to this run of the service.
    for (auto& timer : _waitTimers) timer->Stop();
    _waitTimers.clear();
    _isInit = false;
    _characterId.clear();
    Log("DeInitialed zel sdk mail.");
}

void SDKMailImplement::ResetForTests() {
    SDKMailImplement& s = SharedManager();
    // The timers are stopped before the assignment below, which drops the handles needed to stop
    // them. The assignment puts the other fields back to their defaults too, public ones such as
    // MailBriefPullLimit included.
    if (s.HeartbeatTimer) s.HeartbeatTimer->Stop();
    for (auto& timer : s._waitTimers) timer->Stop();
    s = SDKMailImplement();
    MailCacheManager::ResetBiggestMailIdForTests();
}

// ---- first synchronisation ----

void SDKMailImplement::GetMailIDList(int count) {
    // Fetches the server's full id list and reconciles the cache with it. Attempts run from 1 to
    // RETRY_TIMES_LIMIT: with a limit of 3, failures at 1 and 2 send the request again at once,
    // and a failure at 3 gives up.
    Get("/mail/nmid", std::nullopt,
        [this, count](bool success, const std::string& message, const auto& data) {
            const auto server = Ids(data, "nmids");
            const Object* code = Member(data, ErrorMessageCode);
            // A code that is missing or is not an integer counts as fine; an integer other than 0
            // is what makes the answer a failure, even when the id list is there.
            const bool codeOk =
                !code || !code->template Get<int64_t>() || *code->template Get<int64_t>() == 0;
            // Only an answer that came and cannot be read; a failed request is refused below.
            if (success && !data)
                Log("Exception get mail id list。message: " + message + ",data:" + DictText(data));
            if (success && server && codeOk) {
                const MailIdList cached = MailCacheManager::LoadAllBoxMailIDList();
                // The argument order sets the direction of the comparison. With cached ids {1, 2,
                // 3} and server ids {2, 3, 4}, this call yields the lost id {1} and the swapped
                // call further down yields the fresh id {4}. Both use the same snapshot of the
                // cache, so removing lost mail does not disturb the second result.
                const MailIdList lost = MailTool::GetArrayNewValue(cached, *server);
                if (!lost.empty()) {
                    Log("To delete lost mail after GetMailIDList." + std::to_string(lost.size()));
                    DeleteLostMail(lost);
                }
                // Runs alongside the brief fetch below, and either may finish first. An empty list
                // is fine here: it marks the status half as complete straight away.
                SyncMailStatus(MailCacheManager::GetMailIdsWithNeedUpdateStatus(), 0);
                const MailIdList fresh = MailTool::GetArrayNewValue(*server, cached);
                if (!fresh.empty()) {
                    // The full server list is copied for the callback, which outlives this answer.
                    // It is saved to the cache just when at least one brief was received.
                    const MailIdList all = *server;
                    GetMailBrief(
                        fresh,
                        [all](bool, const std::string&, const std::optional<std::vector<MailData>>& mails) {
                            if (mails && !mails->empty()) MailCacheManager::SaveMailIDList(all);
                        },
                        0, std::nullopt, true, false);
                } else {
                    // With nothing to fetch, the brief half must still be marked complete, or the
                    // synchronisation callback and any waiting new mail would be held back.
                    GetBriefComplete(true);
                }
                return;
            }
            Log("Failed get mail id list,id list is null or empty。count=" + std::to_string(count) +
                " message: " + message + ",data:" + DictText(data));
            if (count < RETRY_TIMES_LIMIT) {
                GetMailIDList(count + 1);
            } else {
                // After the last attempt both halves are marked complete although nothing was
                // synchronised. This releases NewMail's waiting timers and lets the game go on
                // with the cached mail.
                SyncMailStatusComplete();
                GetBriefComplete(true);
            }
        });
}

void SDKMailImplement::SyncMailStatus(const MailIdList& mailIds, int startIndex) {
    // Refreshes the flags of the given mails batch by batch, each answer starting the next
    // request. Every way out goes through SyncMailStatusComplete, because the end of
    // synchronisation waits for it.
    if (mailIds.empty()) {
        Log("SyncMailStatus failed,mailIds is empty.");
        SyncMailStatusComplete();
        return;
    }
    const int count = static_cast<int>(mailIds.size());
    startIndex = std::max(startIndex, 0);
    // With 250 ids and a batch size of 100, the starts 0, 100 and 200 give lengths 100, 100 and
    // 50. A start at or past the end gives a length below 1 and ends the walk.
    const int length = std::min(count - startIndex, BatchSize());
    if (length < 1) {
        Log("SyncMailStatus failed,requestSize <= 0");
        SyncMailStatusComplete();
        return;
    }
    const MailIdList batch(mailIds.begin() + startIndex, mailIds.begin() + startIndex + length);
    ObjectMap param;
    param.InsertOrAssign("nmids", Object(MailAnswers::JoinIds(batch)));
    Get("/mail/status", std::move(param),
        [this, mailIds, startIndex, length, count](bool success, const std::string& message,
                                                   const auto& data) {
            // A failed request drops the remaining batches without a retry but still completes the
            // step. An answer without a status list is milder: it is logged and the walk goes on
            // with the next batch.
            if (!success) {
                SyncMailStatusComplete();
                return;
            }
            const Object* status = Member(data, "mail_status");
            if (status && status->GetList()) {
                std::vector<MailStatusChangeNotification> notifications;
                for (const auto& item : *status->GetList())
                    notifications.push_back(ReadMailStatus(AsJson(item)));
                MailCacheManager::UpdateFlags(notifications);
            } else {
                Log("SyncMailStatus Failed,no mail_status in the answer");
            }
            // Uses the length captured when the request was sent. BatchSize() may have changed
            // since, through a polling answer, and computing it again could skip or repeat ids.
            const int next = startIndex + length;
            if (next < count) {
                SyncMailStatus(mailIds, next);
            } else {
                SyncMailStatusComplete();
            }
        });
}

void SDKMailImplement::SyncMailStatusComplete() {
    // Together with GetBriefComplete this forms a two-sided gate: each side sets its own flag and
    // then tests the other's, so the callback is queued by whichever side finishes second, in
    // either order.
    _isSyncMailStatusComplete = true;
    // The task holds a copy of the callback, so it stays callable even if DeInit clears the field
    // before the queue is drained.
    if (_isGetBriefComplete && _mailSyncBriefCallback)
        ZelThreadMgr::RunInMainThread([cb = _mailSyncBriefCallback] { cb(); });
}

void SDKMailImplement::GetBriefComplete(bool isFirst) {
    // Fetches for new mail or missing briefs pass false and must not open the gate, which stands
    // for the first synchronisation.
    if (!isFirst) return;
    _isGetBriefComplete = true;
    if (_isSyncMailStatusComplete && _mailSyncBriefCallback)
        ZelThreadMgr::RunInMainThread([cb = _mailSyncBriefCallback] { cb(); });
}

// ---- briefs ----

void SDKMailImplement::GetMailBrief(const std::optional<MailIdList>& mailIds,
                                    SDKMailDataListCallBack callBack, int startIndex,
                                    std::optional<std::vector<MailData>> result, bool isFirstSync,
                                    bool isInternalCall) {
    (void)isInternalCall;  // every call holds its own copy of the list
    // An empty request is reported as a failure, yet it still completes the first synchronisation.
    // The callback receives an empty list here rather than nullopt, unless mails were handed in
    // through result.
    if (!mailIds || mailIds->empty()) {
        GetBriefComplete(isFirstSync);
        Call(callBack, false, "Mail ids empty.mailsCount=" + Count(mailIds),
             std::optional<std::vector<MailData>>(result ? std::move(*result) : std::vector<MailData>()));
        return;
    }
    const MailIdList ids = *mailIds;
    const int count = static_cast<int>(ids.size());
    startIndex = std::max(startIndex, 0);
    // The start must lie below count for the batch to be valid. The recursion below keeps to this
    // by going on just while next < count.
    const int length = std::min(count - startIndex, BatchSize());
    const MailIdList batch(ids.begin() + startIndex, ids.begin() + startIndex + length);
    GetMailBriefLimit(
        batch,
        [=, this](bool success, const std::string& message,
                  const std::optional<std::vector<MailData>>& mails) {
            // The captured result is const inside this lambda, so the batches are gathered in a
            // copy that is passed on to the next call.
            std::optional<std::vector<MailData>> gathered = result;
            if (success) {
                if (!gathered) gathered.emplace();
                if (mails) gathered->insert(gathered->end(), mails->begin(), mails->end());
                // For 250 ids and batches of 100, next becomes 100, then 200, then 250, where the
                // walk ends and the callback gets the mails of all three batches at once.
                const int next = startIndex + length;
                if (next < count) {
                    GetMailBrief(ids, callBack, next, gathered, isFirstSync, true);
                    return;
                }
            }
            // Reached after the last batch or at the first failed one. On failure the callback
            // gets success = false together with the mails gathered so far, or nullopt if the
            // first batch already failed. The flag is set before the callback runs, so the
            // callback can rely on it.
            GetBriefComplete(isFirstSync);
            Call(callBack, success, message, gathered);
        },
        1);
}

void SDKMailImplement::GetMailBriefLimit(const std::optional<MailIdList>& mailIds,
                                         SDKMailDataListCallBack callBack, int count) {
    // Fetches one batch and saves its mails to the cache, with up to RETRY_TIMES_LIMIT attempts.
    // GetMailBrief does the splitting, since no batch size is applied here.
    if (!mailIds || mailIds->empty()) {
        Call(callBack, false, "Mail ids empty.mailsCount=" + Count(mailIds),
             std::optional<std::vector<MailData>>());
        return;
    }
    const MailIdList ids = *mailIds;
    ObjectMap param;
    param.InsertOrAssign("nmids", Object(MailAnswers::JoinIds(ids)));
    Get("/mail/brief", std::move(param),
        [this, ids, callBack, count](bool success, const std::string& message,
                                     const std::optional<ObjectMap>& data) {
            const std::string total = std::to_string(ids.size());
            // A blank error text is accepted as no error. This is more lenient than Confirmed,
            // which refuses an answer as soon as the key is present.
            const Object* error = Member(data, ErrorMessageKey);
            // A body that is no JSON object is an answer that cannot be read (below).
            if (success && (!error || IsBlank(TextForm(*error).value_or("")))) {
                const Object* info = Member(data, "info");
                // All items are checked before the first one is saved, so a malformed answer
                // leaves nothing of itself in the cache. An empty list passes the check and counts
                // as success with no mails.
                const bool readable =
                    info && info->GetList() &&
                    std::all_of(info->GetList()->begin(), info->GetList()->end(),
                                [](const Object& item) { return item.GetMap() != nullptr; });
                if (readable) {
                    std::vector<MailData> mails;
                    for (const auto& item : *info->GetList()) {
                        mails.emplace_back(AsJson(item));
                        MailCacheManager::SaveMail(mails.back());
                    }
                    // A differing count means that some requested ids may have no brief in the
                    // answer. The cache gets both the requested ids and the received mails to work
                    // out which.
                    if (mails.size() != ids.size()) MailCacheManager::CheckMailIsDeleteInServer(ids, mails);
                    // Saved once after the loop rather than per mail, so the stored index is
                    // written when the whole batch is in the cache.
                    MailCacheManager::SaveBoxMailIDList();
                    Call(callBack, true, "success", std::optional<std::vector<MailData>>(std::move(mails)));
                    return;
                }
                // An answer that cannot be read counts as a failure raised while handling it.
                if (count < RETRY_TIMES_LIMIT) {
                    Log("Exception get mail brief,message: " + message + ",data:" + DictText(data) +
                        " count=" + std::to_string(count));
                    // The same ids are asked for again with the next attempt number. Unreadable
                    // answers and refused requests share this one count, so a mix of both still
                    // ends after three attempts.
                    GetMailBriefLimit(ids, callBack, count + 1);
                } else {
                    const std::string text = "Mail brief get exception exceeding limit.mailsCount=" + total +
                                             " count=" + std::to_string(count);
                    Log(text);
                    Call(callBack, false, text, std::optional<std::vector<MailData>>());
                }
                return;
            }
            if (count < RETRY_TIMES_LIMIT) {
                Log("Failed get mail brief,message: " + message + ",data:" + DictText(data) +
                    ", count=" + std::to_string(count));
                GetMailBriefLimit(ids, callBack, count + 1);
            } else {
                // Same limit as for unreadable answers but a different text, which lets the log
                // and the caller tell a refused request from an answer that could not be read.
                const std::string text =
                    "Mail brief get exceeding limit.mailsCount=" + total + " count=" + std::to_string(count);
                Log(text);
                Call(callBack, false, text, std::optional<std::vector<MailData>>());
            }
        });
}

// ---- polling ----

void SDKMailImplement::StartHeartBeat() {
    // Keeps it to one polling timer. A timer stopped by a pause is still held, so calling this
    // during a pause does not resume polling; OnApplicationPause(false) does.
    if (HeartbeatTimer) return;
    // The timer takes milliseconds: 30 s * 1000 = 30000. The widening comes before the
    // multiplication, so the product is computed in 64 bits.
    HeartbeatTimer = Chat::ChatTimer::Create(static_cast<int64_t>(HeartbeatInterval) * 1000, [] {
        ZelThreadMgr::RunInMainThread([] { SharedManager().PollingOfflineMails(); });
    });
    HeartbeatTimer->Start();
    Log("Started zel mail sdk heartbeat.");
}

void SDKMailImplement::StopHeartBeat() {
    if (!HeartbeatTimer) return;
    HeartbeatTimer->Stop();
    HeartbeatTimer.reset();
    Log("Stop zel mail sdk heartbeat.");
}

void SDKMailImplement::OnApplicationPause(bool paused) {
    // A pause stops the timer but keeps it, so the same timer can be started again on resume.
    // Without a timer, as after DeInit, a resume must not start polling.
    if (!HeartbeatTimer) return;
    if (paused) {
        HeartbeatTimer->Stop();
    } else {
        HeartbeatTimer->Start();
    }
}

void SDKMailImplement::OnApplicationQuit() {
    if (HeartbeatTimer) HeartbeatTimer->Stop();
}

void SDKMailImplement::PollingOfflineMails() {
    Log("Mail Polling...");
    std::optional<ObjectMap> param;
    // Tells the server the biggest id known here. When the cache reports 0, the parameter is left
    // out altogether instead of being sent as 0.
    if (const int64_t biggest = MailCacheManager::GetBiggestMailID(); biggest != 0) {
        param.emplace();
        param->InsertOrAssign("latest_nmid", Object(biggest));
    }
    HeartBeat(param, [this](bool success, const std::string&, const std::optional<ObjectMap>& data) {
        if (!success || !data) return;
        MailIdList fresh;
        // Copied and new mails take the same path from here on, so both lists are joined and
        // handed over as one. A key that is missing adds nothing.
        for (const char* key : {"copied_nmids", "new_nmids"})
            if (auto ids = Ids(data, key)) fresh.insert(fresh.end(), ids->begin(), ids->end());
        if (!fresh.empty()) NewMail(fresh);
        if (auto lost = Ids(data, "lost_nmids")) DeleteLostMail(*lost);
        // A value outside the 32-bit range is ignored and the former limit stays. Zero and
        // negative values are stored, and BatchSize() then falls back: a limit of 50 gives batches
        // of 50, a limit of 0 gives batches of 100.
        if (const Object* limit = Member(data, "mail_brief_pull_limit"))
            if (const auto* value = limit->Get<int64_t>();
                value && *value >= INT32_MIN && *value <= INT32_MAX)
                MailBriefPullLimit = static_cast<int32_t>(*value);
    });
}

void SDKMailImplement::HeartBeat(const std::optional<ObjectMap>& param, SDKMailImplementCallBack callBack) {
    Get("/mail/polling", param, std::move(callBack));
}

void SDKMailImplement::WaitThen(int64_t intervalMs, std::function<bool()> condition,
                                std::function<void()> ready) {
    // Several ticks can be queued before the main thread gets to them. This shared flag makes sure
    // that ready runs once, however many of those tasks follow.
    auto done = std::make_shared<bool>(false);
    // The timer does not exist yet when its handler is built, so the handler reaches it through
    // this holder, filled in below. The weak pointer avoids a cycle in which the timer would own a
    // handler that owns the timer.
    auto holder = std::make_shared<std::weak_ptr<Chat::ChatTimer>>();
    auto timer = Chat::ChatTimer::Create(intervalMs, [done, holder, condition, ready] {
        ZelThreadMgr::RunInMainThread([done, holder, condition, ready] {
            if (*done || !condition()) return;
            *done = true;
            // The timer is stopped and taken off the list before ready runs, because ready may
            // call WaitThen again and add to the same list. The local pointer t keeps the timer
            // alive while its entry is erased.
            if (auto t = holder->lock()) {
                t->Stop();
                auto& timers = SharedManager()._waitTimers;
                timers.erase(std::remove(timers.begin(), timers.end(), t), timers.end());
            }
            ready();
        });
    });
    *holder = timer;
    // This list is what keeps the timer alive, as the holder is weak, and it is also how DeInit
    // finds the timer to stop it.
    _waitTimers.push_back(timer);
    timer->Start();
}

// ---- new and lost mail ----

void SDKMailImplement::NewMail(const MailIdList& mailIds) {
    if (mailIds.empty()) return;
    // New mail has to wait for the first synchronisation, which may bring in the same ids. Once
    // its briefs are in the cache, OnNewMailDeal can recognise and skip them.
    if (_isGetBriefComplete) {
        OnNewMailDeal(mailIds);
        return;
    }
    WaitThen(
        WaitBriefIntervalMs, [] { return SharedManager()._isGetBriefComplete; },
        [mailIds] { SharedManager().OnNewMailDeal(mailIds); });
}

void SDKMailImplement::OnNewMailDeal(const MailIdList& mailIds) {
    Log("On new mail deal.count = " + std::to_string(mailIds.size()) +
        " _isGetNewMailComplete = " + Flag(_isGetNewMailComplete));
    if (mailIds.empty()) return;
    // One new-mail fetch runs at a time. When it ends, the first waiting list to be checked may
    // start its own fetch and set the flag back to false, so the others keep waiting and the lists
    // are handled one after another.
    if (!_isGetNewMailComplete) {
        WaitThen(
            WaitNewMailIntervalMs, [] { return SharedManager()._isGetNewMailComplete; },
            [mailIds] { SharedManager().OnNewMailDeal(mailIds); });
        return;
    }
    MailIdList fresh;
    // The check is made here, after any waiting, so ids that arrived in the cache meanwhile are
    // left out. If ids 5, 6 and 7 are announced and 6 already has a box, 5 and 7 are fetched.
    for (int64_t id : mailIds)
        if (MailCacheManager::GetBoxID(id) == MailCacheManager::BoxIdNotFound) fresh.push_back(id);
    Log("On new mail deal.newMailsCount = " + std::to_string(fresh.size()) + " mailIdsCount = " +
        std::to_string(mailIds.size()) + " " + "_isGetNewMailComplete = " + Flag(_isGetNewMailComplete) +
        " _newMailcallBack = " + (_newMailcallBack ? "Zel.SDKMailImplement+SDKMailDataListCallBack" : ""));
    if (fresh.empty()) return;
    // Closed before the request starts and opened again by its callback, on success and on failure
    // alike.
    _isGetNewMailComplete = false;
    try {
        GetMailBrief(
            fresh,
            [this](bool success, const std::string& message,
                   const std::optional<std::vector<MailData>>& mails) {
                // The flag is opened before the game is told, so the next waiting list does not
                // depend on what the game's callback does.
                _isGetNewMailComplete = true;
                if (_newMailcallBack)
                    ZelThreadMgr::RunInMainThread(
                        [cb = _newMailcallBack, success, message, mails] { cb(success, message, mails); });
            },
            0, std::nullopt, false, false);
    } catch (const std::exception& e) {
        // If starting the fetch throws, its callback may never run. Without this line the flag
        // would stay false and all later new mail would wait without end.
        _isGetNewMailComplete = true;
        Log("Exception on new mail deal.exception = " + std::string(e.what()) +
            " stackTrace =  " + std::to_string(fresh.size()) + " " + std::to_string(mailIds.size()));
    }
}

void SDKMailImplement::DeleteLostMail(const MailIdList& lostMails) {
    if (lostMails.empty()) return;
    Log("Delete lost mail.count=" + std::to_string(lostMails.size()));
    ZelThreadMgr::RunInMainThread(
        [lostMails] {
            // The cache is updated first, so a game callback that reads it no longer finds the
            // removed mails. The callback field is read when the task runs, which means that it is
            // skipped if DeInit has cleared it by then.
            MailCacheManager::RemoveMail(lostMails);
            Call(SharedManager()._mailDeleteCallback, true, 2000, std::string(),
                 std::optional<MailIdList>(lostMails));
        },
        true);
}

void SDKMailImplement::GetMailBoxGroupList(const std::optional<ObjectMap>& param,
                                           SDKMailImplementCallBack callBack) {
    Get("/mail/group/list", param, std::move(callBack));
}

// ---- events ----

void SDKMailImplement::OnRefreshMailEvent(const std::any* arg, size_t count) {
    // Null when the argument is missing or of another type; the next test also covers a shared
    // pointer that holds nothing. All three cases end in the same log line and no change.
    const auto* payload = arg ? std::any_cast<std::shared_ptr<Chat::Payload>>(arg) : nullptr;
    if (!payload || !*payload) {
        Log("New mail event received but INVALID. objLength=" + std::to_string(count) +
            " isGetBriefComplete=" + Flag(_isGetBriefComplete));
        return;
    }
    const auto& mail = (*payload)->mailAnnouncePayloadValue;
    // A missing announcement or list becomes an empty list, and NewMail and DeleteLostMail both
    // return at once on that, so no further checks are needed.
    const MailIdList fresh = mail ? IdsOf(mail->new_mails) : MailIdList();
    const MailIdList lost = mail ? IdsOf(mail->lost_mails) : MailIdList();
    NewMail(fresh);
    DeleteLostMail(lost);
    Log("New mail event received. mailIdsCount=" + std::to_string(fresh.size()) + " lostIdsCount = " +
        std::to_string(lost.size()) + " isGetBriefComplete = " + Flag(_isGetBriefComplete));
}

void SDKMailImplement::OnMailStatusChangeEvent(const std::any* arg) {
    const auto* payload = arg ? std::any_cast<std::shared_ptr<Chat::Payload>>(arg) : nullptr;
    if (!payload || !*payload) return;
    const auto& mail = (*payload)->mailAnnouncePayloadValue;
    // UpdateFlags is called even without status changes, with an empty list. Lost mails can come
    // in the same event and are removed after the flags are applied.
    MailCacheManager::UpdateFlags(mail && mail->status_change_mails
                                      ? *mail->status_change_mails
                                      : std::vector<MailStatusChangeNotification>());
    DeleteLostMail(mail ? IdsOf(mail->lost_mails) : MailIdList());
    GetBriefComplete(true);
}

void SDKMailImplement::OnNewMailToGroupEvent(const std::any* arg) {
    std::string actualId, actualType;
    if (const auto* pair = arg ? std::any_cast<std::vector<int64_t>>(arg) : nullptr) {
        // The first number is the id and the second the type: {7, 2} gives actualId "7" and
        // actualType "2". Entries that are absent leave their text empty, and CopyMail is called
        // in any case.
        if (!pair->empty()) actualId = std::to_string((*pair)[0]);
        if (pair->size() > 1) actualType = std::to_string((*pair)[1]);
    }
    CopyMail(V3SDKManager::Instance().appInfo().GameId, actualType, actualId, 0, std::nullopt, {});
}

void SDKMailImplement::OnGroupMemberAddEvent(const std::any* arg) {
    const auto* payload = arg ? std::any_cast<std::shared_ptr<Chat::Payload>>(arg) : nullptr;
    // Takes its own copy of the announcement, or null if any link of the chain is missing, so a
    // bad argument ends up in the blank-room branch below.
    const auto mail = payload && *payload ? (*payload)->mailAnnouncePayloadValue : nullptr;
    const std::string room = mail ? mail->present_mail_group_jid.value_or("") : "";
    if (IsBlank(room)) {
        Log("收到 V3SDKManager.V3EventType.GroupMemberAdd事件 转换出来的values == null");
        return;
    }
    // Keeps the held list in step with the rooms entered until the next ChatOnLogin replaces it
    // with the server's list.
    if (_groupList) _groupList->List.push_back(room);
    Chat::ChatClient::EnterRoom(room, std::string());
}

void SDKMailImplement::ChatOnLogin() {
    // Runs on login and on re-login, so the rooms are entered anew on each chat connection. An
    // unconfirmed answer keeps the former group list and enters no room.
    GetMailBoxGroupList(std::nullopt,
                        [this](bool success, const std::string&, const std::optional<ObjectMap>& data) {
                            if (!Confirmed(success, data)) return;
                            _groupList = MailGroupList(AsJson(Object(*data)));
                            for (const auto& room : _groupList->List)
                                Chat::ChatClient::EnterRoom(room, std::string());
                        });
    // Polls right away instead of waiting up to 30 s for the next tick. It does not wait for the
    // group list answer either, as the two requests are independent.
    PollingOfflineMails();
}

void SDKMailImplement::OnCharacterLogin(const std::string& characterId) {
    // Acts on a real change of character alone: an empty id, the character already served, or a
    // service that is not running leaves the index untouched.
    if (characterId.empty() || characterId == _characterId || !_isInit) return;
    Log("mail sdk update mail box index while character login success");
    _characterId = characterId;
    MailCacheManager::UpdateBoxMailIDList();
}

}  // namespace Zel
