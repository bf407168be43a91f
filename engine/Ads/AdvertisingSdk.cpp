/*
 * Records each ad call as an operation name plus one argument string, and parks listeners until a
 * test-side method answers them. Callers start an initialisation, load, show or banner load; the
 * matching answer method takes the parked entry out and invokes its callbacks before returning.
 * Everything lives in one process-wide state behind one mutex, which is not recursive, so
 * listeners are called only after it is released and may call back in. Reset puts the state back
 * to its starting values between uses.
 */
#include "engine/Ads/AdvertisingSdk.hpp"

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace Engine::Vendor {

namespace {

struct PendingLoad {
    std::string placementId;
    std::shared_ptr<IAdsLoadListener> listener;
};

// Kept as a whole so that the finishing call can name the placement the show was started with.
struct RunningShow {
    std::string placementId;
    std::shared_ptr<IAdsShowListener> listener;
};

struct State {
    std::mutex mutex;
    std::vector<Call> calls;
    bool supported = true;
    bool initialized = false;
    // Goes up and down together with the show slot below: Show sets both, while FinishShow and
    // Reset clear both.
    bool showing = false;
    bool bannerLoaded = false;
    std::deque<std::shared_ptr<IAdsInitializationListener>> initializations;
    // Unanswered loads in call order; the same placement may appear more than once.
    std::deque<PendingLoad> loads;
    std::optional<RunningShow> show;
    // Callbacks of the latest banner load only; a newer LoadBanner overwrites them.
    BannerLoadOptions bannerLoad;
};

// The function-local static is built on first use, and the language makes that construction
// thread-safe.
State& S() {
    static State state;
    return state;
}

// Takes the mutex itself, so it must be called before the caller locks; calling it with the lock
// held would deadlock.
void Record(std::string op, std::string args = {}) {
    std::lock_guard lock(S().mutex);
    S().calls.push_back({std::move(op), std::move(args)});
}

// Moves the oldest listener out of the queue so the caller can invoke it without holding the lock.
std::shared_ptr<IAdsInitializationListener> TakeInitialization() {
    std::lock_guard lock(S().mutex);
    auto& queue = S().initializations;
    if (queue.empty()) return nullptr;
    auto listener = std::move(queue.front());
    queue.pop_front();
    return listener;
}

// Removes the first entry that matches, so repeated loads of a placement are answered in the order
// they were made. With A, B, A queued, taking A leaves B, A. When nothing matches, the output
// argument is left untouched.
bool TakeLoad(const std::string& placementId, PendingLoad& taken) {
    std::lock_guard lock(S().mutex);
    auto& loads = S().loads;
    for (auto it = loads.begin(); it != loads.end(); ++it) {
        if (it->placementId != placementId) continue;
        taken = std::move(*it);
        // Erasing invalidates the iterator, which is fine only because the loop is left at once.
        loads.erase(it);
        return true;
    }
    return false;
}

}  // namespace

const char* ToString(AdsInitializationError error) {
    switch (error) {
        case AdsInitializationError::Unknown:
            return "Unknown";
        case AdsInitializationError::InternalError:
            return "InternalError";
        case AdsInitializationError::InvalidArgument:
            return "InvalidArgument";
        case AdsInitializationError::AdBlockerDetected:
            return "AdBlockerDetected";
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer.
    return "Unknown";
}

const char* ToString(AdsLoadError error) {
    switch (error) {
        case AdsLoadError::Unknown:
            return "Unknown";
        case AdsLoadError::InitializeFailed:
            return "InitializeFailed";
        case AdsLoadError::InternalError:
            return "InternalError";
        case AdsLoadError::InvalidArgument:
            return "InvalidArgument";
        case AdsLoadError::NoFill:
            return "NoFill";
        case AdsLoadError::Timeout:
            return "Timeout";
    }
    return "Unknown";
}

const char* ToString(AdsShowError error) {
    switch (error) {
        case AdsShowError::Unknown:
            return "Unknown";
        case AdsShowError::NotInitialized:
            return "NotInitialized";
        case AdsShowError::NotReady:
            return "NotReady";
        case AdsShowError::VideoPlayerError:
            return "VideoPlayerError";
        case AdsShowError::InvalidArgument:
            return "InvalidArgument";
        case AdsShowError::NoConnection:
            return "NoConnection";
        case AdsShowError::AlreadyShowing:
            return "AlreadyShowing";
        case AdsShowError::InternalError:
            return "InternalError";
    }
    return "Unknown";
}

// Only queues the listener; IsInitialized stays as it was until CompleteInitialization runs. Game
// id "42" in test mode is recorded as "42,test".
void AdvertisingSdk::Initialize(const std::string& gameId, bool testMode,
                                std::shared_ptr<IAdsInitializationListener> listener) {
    Record("Initialize", gameId + (testMode ? ",test" : ",live"));
    std::lock_guard lock(S().mutex);
    S().initializations.push_back(std::move(listener));
}

bool AdvertisingSdk::IsSupported() {
    std::lock_guard lock(S().mutex);
    return S().supported;
}

bool AdvertisingSdk::IsInitialized() {
    std::lock_guard lock(S().mutex);
    return S().initialized;
}

bool AdvertisingSdk::IsShowing() {
    std::lock_guard lock(S().mutex);
    return S().showing;
}

void AdvertisingSdk::Load(const std::string& placementId, std::shared_ptr<IAdsLoadListener> listener) {
    Record("Load", placementId);
    std::lock_guard lock(S().mutex);
    S().loads.push_back({placementId, std::move(listener)});
}

void AdvertisingSdk::Show(const std::string& placementId, const AdsShowOptions& options,
                          std::shared_ptr<IAdsShowListener> listener) {
    // The object id is appended only when present: placement "video" with id "u7" is recorded as
    // "video,u7", without one as plain "video".
    Record("Show", placementId + (options.objectId.empty() ? "" : "," + options.objectId));
    std::lock_guard lock(S().mutex);
    S().showing = true;
    S().show = RunningShow{placementId, std::move(listener)};
}

void AdvertisingSdk::SetMetaData(const AdsMetaData& metaData) {
    std::string args = metaData.category;
    // The map iterates in key order, so the recorded text does not depend on insertion order:
    // category "cat" with b=2 and a=1 gives "cat,a=1,b=2".
    for (const auto& [key, value] : metaData.values) args += "," + key + "=" + value;
    Record("SetMetaData", args);
}

void AdvertisingSdk::LoadBanner(const std::string& placementId, const BannerLoadOptions& options) {
    Record("LoadBanner", placementId);
    std::lock_guard lock(S().mutex);
    S().bannerLoad = options;
}

void AdvertisingSdk::ShowBanner(const std::string& placementId, const BannerOptions& options) {
    Record("ShowBanner", placementId);
    // Runs inside this call, after Record has released the lock, so the callback may use the SDK.
    if (options.showCallback) options.showCallback();
}

void AdvertisingSdk::HideBanner(bool destroy) {
    Record("HideBanner", destroy ? "destroy" : "keep");
    // Only destroying forgets the loaded banner; after a plain hide IsBannerLoaded still gives its
    // earlier answer.
    if (destroy) {
        std::lock_guard lock(S().mutex);
        S().bannerLoaded = false;
    }
}

void AdvertisingSdk::SetBannerPosition(BannerPosition position) {
    // Records the enumerator's number, for example "4" for BottomCenter, so reordering the
    // enumeration changes what is recorded.
    Record("SetBannerPosition", std::to_string(static_cast<int>(position)));
}

bool AdvertisingSdk::IsBannerLoaded() {
    std::lock_guard lock(S().mutex);
    return S().bannerLoaded;
}

// ---- test side ----

void AdvertisingSdk::SetSupported(bool supported) {
    std::lock_guard lock(S().mutex);
    S().supported = supported;
}

bool AdvertisingSdk::CompleteInitialization() {
    auto listener = TakeInitialization();
    if (!listener) return false;
    {
        std::lock_guard lock(S().mutex);
        // Set before the listener is told, so IsInitialized is already true inside its callback.
        S().initialized = true;
    }
    listener->OnInitializationComplete();
    return true;
}

// Uses up one waiting listener like CompleteInitialization, but leaves the initialized flag alone.
bool AdvertisingSdk::FailInitialization(AdsInitializationError error, const std::string& message) {
    auto listener = TakeInitialization();
    if (!listener) return false;
    listener->OnInitializationFailed(error, message);
    return true;
}

size_t AdvertisingSdk::PendingInitializations() {
    std::lock_guard lock(S().mutex);
    return S().initializations.size();
}

bool AdvertisingSdk::AnswerLoad(const std::string& placementId) {
    return AnswerLoad(placementId, placementId);
}

// The queue is searched by placementId while the listener hears reportedId, so an answer naming
// another placement can be produced.
bool AdvertisingSdk::AnswerLoad(const std::string& placementId, const std::string& reportedId) {
    PendingLoad load;
    if (!TakeLoad(placementId, load)) return false;
    // A load made without a listener still counts as answered and yields true.
    if (load.listener) load.listener->OnAdsAdLoaded(reportedId);
    return true;
}

bool AdvertisingSdk::FailLoad(const std::string& placementId, AdsLoadError error,
                              const std::string& message) {
    PendingLoad load;
    if (!TakeLoad(placementId, load)) return false;
    if (load.listener) load.listener->OnAdsFailedToLoad(placementId, error, message);
    return true;
}

bool AdvertisingSdk::FinishShow(AdsShowCompletionState state) {
    std::optional<RunningShow> show;
    {
        std::lock_guard lock(S().mutex);
        // Swapping with an empty optional takes the show and clears the slot in one step. By the
        // time the listener runs, IsShowing is false and it can start another show, which stays in
        // place.
        show.swap(S().show);
        S().showing = false;
    }
    if (!show) return false;
    if (show->listener) {
        show->listener->OnAdsShowStart(show->placementId);
        show->listener->OnAdsShowComplete(show->placementId, state);
    }
    return true;
}

// Takes the stored callbacks, updates the loaded flag, then runs the one matching the outcome. A
// failure also clears a flag left by an earlier success. The result is true even when no banner
// load was waiting.
bool AdvertisingSdk::AnswerBannerLoad(bool loaded, const std::string& message) {
    BannerLoadOptions options;
    {
        std::lock_guard lock(S().mutex);
        options = std::move(S().bannerLoad);
        // A moved-from std::function has an unspecified value, so the slot is emptied explicitly
        // to keep a second answer from running the callbacks again.
        S().bannerLoad = {};
        S().bannerLoaded = loaded;
    }
    if (loaded && options.loadCallback) options.loadCallback();
    if (!loaded && options.errorCallback) options.errorCallback(message);
    return true;
}

std::vector<Call> AdvertisingSdk::Calls() {
    std::lock_guard lock(S().mutex);
    // Returns a copy, which the caller can read while further calls are recorded.
    return S().calls;
}

void AdvertisingSdk::ClearCalls() {
    std::lock_guard lock(S().mutex);
    S().calls.clear();
}

// Pending initialisations, loads and shows are dropped without an answer. The values set here
// repeat the defaults in State and must change along with them.
void AdvertisingSdk::Reset() {
    std::deque<std::shared_ptr<IAdsInitializationListener>> initializations;
    std::deque<PendingLoad> loads;
    std::optional<RunningShow> show;
    {
        std::lock_guard lock(S().mutex);
        auto& s = S();
        s.calls.clear();
        s.supported = true;
        s.initialized = false;
        s.showing = false;
        s.bannerLoaded = false;
        initializations.swap(s.initializations);
        loads.swap(s.loads);
        show.swap(s.show);
        s.bannerLoad = {};
    }
    // Listeners are released outside the lock: their destructors may call the SDK.
}

}  // namespace Engine::Vendor
