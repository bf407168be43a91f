/*
 * Stands in for three SDKs by keeping one process-wide state object for each, created on first
 * use. Calls from the host are written as text to that SDK's journal, and the test side changes
 * the state that decides how they are answered. Callbacks and instance-id sources wait in lists
 * until an answer function swaps the list out under the lock and serves it after unlocking, so a
 * callback can call back into the SDK. Dependency checks run on worker threads that wait on a
 * condition variable and are joined on reset or destruction. The journal has its own mutex; where
 * both are held, the state's mutex is taken first.
 */
#include "engine/Analytics/VendorSdks.hpp"

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/Loop.hpp"
#include "engine/Text/Format.hpp"

namespace Engine::Vendor {

namespace {

std::string Number(double value) { return Engine::Format("{0}", value); }
// A separate float overload keeps the value from being widened first: 0.1f as a double is
// 0.10000000149011612, which could show up in the recorded text.
std::string Number(float value) { return Engine::Format("{0}", value); }

// Has a mutex of its own, so a call can be recorded without holding the state's mutex. Add
// releases it before returning, which keeps the two locks from being taken in the opposite order
// to Reset.
struct Journal {
    std::mutex mutex;
    std::vector<Call> calls;
    void Add(std::string op, std::string args) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back({std::move(op), std::move(args)});
    }
    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // recording.
    std::vector<Call> Copy() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

// Joins the pairs in the order given, so {a,1},{b,2} becomes "a=1,b=2" and an empty list gives "".
// Keys and values are not escaped: a comma or equals sign inside them looks like a separator.
std::string Pairs(const std::vector<std::pair<std::string, std::string>>& params) {
    std::string out;
    for (const auto& [key, value] : params) out += (out.empty() ? "" : ",") + key + "=" + value;
    return out;
}

// ---- attribution ----
struct AttributionState {
    std::mutex mutex;
    Journal journal;
    std::optional<AttributionConfig> config;
    std::vector<std::function<void(const std::string&)>> adidWaiters;
    // While set, ReadOaid throws with this text; nullopt lets the read succeed.
    std::optional<std::string> oaidFailure;
};
AttributionState& Attribution() {
    static AttributionState state;
    return state;
}

// ---- social ----
struct SocialState {
    std::mutex mutex;
    Journal journal;
    bool initialized = false;
    std::vector<std::string> appIds{"100000000000001"};
    int selected = 0;
};
SocialState& Social() {
    static SocialState state;
    return state;
}

// ---- analytics ----
struct AnalyticsState {
    std::mutex mutex;
    std::condition_variable cv;
    Journal journal;
    DependencyStatus status = DependencyStatus::Available;
    // While true, workers stay blocked before they read the status.
    bool hold = false;
    int started = 0;
    // Finished workers stay here too, until Join collects them.
    std::vector<std::thread> workers;
    std::vector<TaskCompletionSource<std::string>> idWaiters;
    // Destroying a std::thread that is still joinable ends the process, so the workers must be
    // joined before the vector goes.
    ~AnalyticsState() { Join(); }
    // Lifts any hold and waits until the workers started so far have run their callbacks. Call it
    // from a thread other than these workers, since a thread cannot join itself.
    void Join() {
        std::vector<std::thread> running;
        {
            std::lock_guard<std::mutex> lock(mutex);
            hold = false;
            // The threads are moved out so that they can be joined without the mutex; a worker
            // needs that mutex to wake and read the status, and joining under it would deadlock.
            running.swap(workers);
        }
        cv.notify_all();
        for (auto& worker : running) worker.join();
    }
};
AnalyticsState& Analytics() {
    static AnalyticsState state;
    return state;
}

}  // namespace

// ---- attribution ----

void AttributionSdk::Start(AttributionConfig config) {
    auto& s = Attribution();
    // The text must be built before the config is moved into the state below. Optional parts
    // appear only when set, as in "tok sandbox verbose background fb=1".
    s.journal.Add("Start", config.appToken + " " + config.environment + " " + config.logLevel +
                               (config.allowSuppressLogLevel ? " suppressible" : "") +
                               (config.sendInBackground ? " background" : "") +
                               (config.fbAppId.empty() ? "" : " fb=" + config.fbAppId));
    std::lock_guard<std::mutex> lock(s.mutex);
    s.config = std::move(config);
}

bool AttributionSdk::IsStarted() {
    auto& s = Attribution();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.config.has_value();
}

void AttributionSdk::TrackEvent(const std::string& token,
                                const std::vector<std::pair<std::string, std::string>>& params,
                                std::optional<std::pair<double, std::string>> revenue) {
    // Token "t" with a=1 and b=2 and a revenue of 1.5 USD is recorded as "t a=1,b=2 revenue=1.5
    // USD"; parts that are absent leave no trace.
    std::string args = token;
    if (!params.empty()) args += " " + Pairs(params);
    if (revenue) args += " revenue=" + Number(revenue->first) + " " + revenue->second;
    Attribution().journal.Add("TrackEvent", args);
}

void AttributionSdk::AddGlobalCallbackParameter(const std::string& key, const std::string& value) {
    Attribution().journal.Add("AddGlobalCallbackParameter", key + "=" + value);
}

void AttributionSdk::OnPause() { Attribution().journal.Add("OnPause", ""); }
void AttributionSdk::OnResume() { Attribution().journal.Add("OnResume", ""); }

void AttributionSdk::GetAdid(std::function<void(const std::string&)> callback) {
    auto& s = Attribution();
    s.journal.Add("GetAdid", "");
    std::lock_guard<std::mutex> lock(s.mutex);
    s.adidWaiters.push_back(std::move(callback));
}

void AttributionSdk::ReadOaid() {
    auto& s = Attribution();
    s.journal.Add("ReadOaid", "");
    std::lock_guard<std::mutex> lock(s.mutex);
    // The call is already in the journal at this point, so a failing read is recorded as well.
    if (s.oaidFailure) throw std::runtime_error(*s.oaidFailure);
}

void AttributionSdk::AnswerAdid(const std::string& adid) {
    auto& s = Attribution();
    std::vector<std::function<void(const std::string&)>> waiters;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Swapping empties the list, so each waiter is answered once. A callback that calls
        // GetAdid again joins the new list and waits for the next answer.
        waiters.swap(s.adidWaiters);
    }
    for (auto& waiter : waiters)
        if (waiter) waiter(adid);
}

void AttributionSdk::ReportAttribution(const AttributionValues& values) {
    auto& s = Attribution();
    std::function<void(const AttributionValues&)> callback;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The callback is copied out so that it runs without the lock and survives a Reset made
        // meanwhile. Before Start there is no config and the report is dropped.
        if (s.config) callback = s.config->attributionChanged;
    }
    if (callback) callback(values);
}

void AttributionSdk::FailOaid(std::optional<std::string> message) {
    auto& s = Attribution();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.oaidFailure = std::move(message);
}

const AttributionConfig* AttributionSdk::Config() {
    auto& s = Attribution();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.config ? &*s.config : nullptr;
}

std::vector<Call> AttributionSdk::Calls() { return Attribution().journal.Copy(); }

void AttributionSdk::Reset() {
    auto& s = Attribution();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.config.reset();
    s.adidWaiters.clear();
    s.oaidFailure.reset();
    // The journal is cleared directly under its own mutex, taken while the state's mutex is still
    // held.
    std::lock_guard<std::mutex> journalLock(s.journal.mutex);
    s.journal.calls.clear();
}

// ---- social ----

bool SocialSdk::IsInitialized() {
    auto& s = Social();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.initialized;
}

void SocialSdk::Init(std::function<void()> onInit) {
    auto& s = Social();
    s.journal.Add("Init", "");
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.initialized = true;
    }
    if (!onInit) return;
    // The flag is already set, so onInit sees IsInitialized() as true on both paths. With a loop
    // it is posted, and Init returns without running it; without one it runs here, before Init
    // returns.
    if (Loop::Current())
        Loop::Post(std::move(onInit));
    else
        onInit();
}

void SocialSdk::ActivateApp() { Social().journal.Add("ActivateApp", ""); }

const std::vector<std::string>& SocialSdk::AppIds() { return Social().appIds; }

int SocialSdk::SelectedAppIndex() {
    auto& s = Social();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.selected;
}

void SocialSdk::SetSelectedAppIndex(int index) {
    auto& s = Social();
    std::lock_guard<std::mutex> lock(s.mutex);
    // An index outside the list is ignored and the previous selection stays: with one id, 0 is
    // accepted while 1 and -1 change nothing.
    if (index >= 0 && index < static_cast<int>(s.appIds.size())) s.selected = index;
}

std::string SocialSdk::AppId() {
    auto& s = Social();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The list can be shorter than the selection expects, for example after Configure with no ids
    // and index 0; the result is then an empty string.
    return s.selected < static_cast<int>(s.appIds.size()) ? s.appIds[s.selected] : std::string();
}

void SocialSdk::LogAppEvent(const std::string& name, std::optional<float> valueToSum, const Params& params) {
    std::string args = name;
    if (valueToSum) args += " value=" + Number(*valueToSum);
    if (!params.empty()) args += " " + Pairs(params);
    Social().journal.Add("LogAppEvent", args);
}

void SocialSdk::LogPurchase(float amount, const std::string& currency, const Params& params) {
    Social().journal.Add("LogPurchase",
                         Number(amount) + " " + currency + (params.empty() ? "" : " " + Pairs(params)));
}

void SocialSdk::Configure(std::vector<std::string> appIds, int selected) {
    auto& s = Social();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.appIds = std::move(appIds);
    s.selected = selected;
}

std::vector<Call> SocialSdk::Calls() { return Social().journal.Copy(); }

void SocialSdk::Reset() {
    auto& s = Social();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.initialized = false;
    // Must match the initial value in SocialState, so that a reset SDK looks like a fresh one.
    s.appIds = {"100000000000001"};
    s.selected = 0;
    std::lock_guard<std::mutex> journalLock(s.journal.mutex);
    s.journal.calls.clear();
}

// ---- analytics ----

std::string ToString(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::UnavailableDisabled:
            return "UnavailableDisabled";
        case DependencyStatus::UnavailableMissing:
            return "UnavailableMissing";
        // Covers UnavailableOther and also a value outside the enumeration.
        default:
            return "UnavailableOther";
    }
}

void AnalyticsSdk::CheckDependenciesAsync(std::function<void(DependencyStatus)> callback) {
    auto& s = Analytics();
    s.journal.Add("CheckDependenciesAsync", "");
    std::lock_guard<std::mutex> lock(s.mutex);
    // Counted when the check is requested, not when it finishes, so a test can see two overlapping
    // checks while both are held.
    ++s.started;
    // The new thread may start at once, but it blocks on the mutex until this function returns and
    // releases it.
    s.workers.emplace_back([&s, done = std::move(callback)] {
        DependencyStatus status;
        {
            std::unique_lock<std::mutex> wait(s.mutex);
            s.cv.wait(wait, [&s] { return !s.hold; });
            // Read only after the hold is lifted, so a status set while the check was waiting is
            // the one delivered. The callback then runs outside the lock.
            status = s.status;
        }
        if (done) done(status);
    });
}

void AnalyticsSdk::LogEvent(const std::string& name, const std::vector<Parameter>& params) {
    std::string args = name;
    // Each parameter is preceded by a space here, not joined with commas as in Pairs: name "e"
    // with a="x" and b=2.5 gives "e a=x b=2.5".
    for (const auto& [key, value] : params)
        args += " " + key + "=" +
                (std::holds_alternative<double>(value) ? Number(std::get<double>(value))
                                                       : std::get<std::string>(value));
    Analytics().journal.Add("LogEvent", args);
}

void AnalyticsSdk::SetConsent(const std::map<ConsentType, bool>& consent) {
    // Indexed by the numeric value of ConsentType, so the names must stay in the enumeration's
    // order and grow with it. The map iterates by key, so the text follows that order too,
    // whatever order the caller inserted in.
    static const char* names[] = {"ad_storage", "analytics_storage", "ad_user_data", "ad_personalization"};
    std::string args;
    for (const auto& [type, granted] : consent)
        args += (args.empty() ? "" : ",") + std::string(names[static_cast<int>(type)]) + "=" +
                (granted ? "granted" : "denied");
    Analytics().journal.Add("SetConsent", args);
}

Engine::Task<std::string> AnalyticsSdk::GetAnalyticsInstanceIdAsync() {
    auto& s = Analytics();
    s.journal.Add("GetAnalyticsInstanceIdAsync", "");
    TaskCompletionSource<std::string> source;
    std::lock_guard<std::mutex> lock(s.mutex);
    // The local source ends with this call; the queued copy is what AnswerInstanceId later uses to
    // complete the returned task.
    s.idWaiters.push_back(source);
    return source.Task();
}

void AnalyticsSdk::SetDependencyStatus(DependencyStatus status) {
    auto& s = Analytics();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.status = status;
}

void AnalyticsSdk::HoldChecks(bool hold) {
    auto& s = Analytics();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Changed under the mutex the workers wait with, so that none can miss the change between
        // testing the flag and going to sleep.
        s.hold = hold;
    }
    s.cv.notify_all();
}

void AnalyticsSdk::ReleaseChecks() { HoldChecks(false); }

int AnalyticsSdk::ChecksStarted() {
    auto& s = Analytics();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.started;
}

void AnalyticsSdk::AnswerInstanceId(const std::string& id) {
    auto& s = Analytics();
    std::vector<TaskCompletionSource<std::string>> waiters;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        waiters.swap(s.idWaiters);
    }
    for (auto& waiter : waiters) waiter.TrySetResult(id);
}

std::vector<Call> AnalyticsSdk::Calls() { return Analytics().journal.Copy(); }

void AnalyticsSdk::Reset() {
    auto& s = Analytics();
    // Must come before the lock below, because Join takes the same mutex and the workers need it
    // to finish. It also clears the hold, so hold is not reset again here.
    s.Join();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.status = DependencyStatus::Available;
    s.started = 0;
    // Drops the waiting sources without giving them a result.
    s.idWaiters.clear();
    std::lock_guard<std::mutex> journalLock(s.journal.mutex);
    s.journal.calls.clear();
}

}  // namespace Engine::Vendor
