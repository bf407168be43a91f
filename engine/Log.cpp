/*
 * Carries a log line from any thread to the console and the listeners. Write applies the redactor,
 * queues the line if main-thread listeners exist and the caller is another thread, echoes it to
 * stderr, then calls the listeners that may run at once. Shared state sits in one Sink behind a
 * mutex; callbacks are copied out under that lock and called after its release, so they may log or
 * change the listener lists. PumpMainThread delivers the queue, EndFrame runs a separate list of
 * frame callbacks, and LogCapture is a threaded listener that stores copies.
 */
#include "engine/Log.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Engine {
namespace {

struct ListenerSlot {
    int handle;
    bool threaded;
    // Shared so that a delivery in progress keeps the function alive after RemoveListener has
    // erased the slot.
    std::shared_ptr<Log::Listener> fn;
};

struct Sink {
    std::mutex mutex;
    std::vector<ListenerSlot> listeners;
    std::vector<LogEntry> pendingMain;
    // Kept between pumps so that a steady frame allocates nothing: the pump swaps its
    // empty buffer with pendingMain. Used by the pump that set `pumping`; a nested pump
    // (a listener that pumps) makes its own.
    std::vector<LogEntry> pumpEntries;
    std::vector<std::shared_ptr<Log::Listener>> pumpListeners;
    bool pumping = false;
    std::vector<std::pair<int, std::shared_ptr<std::function<void()>>>> frameListeners;
    std::atomic<size_t> frameListenerCount{0};
    std::shared_ptr<Log::Redactor> redactor;
    // Serves both listener lists, so a handle names one entry in one list; counting starts at 1.
    int nextHandle = 1;
    std::atomic<bool> console{true};
    // While false, mainThread holds no meaningful id and IsMainThread answers true on every
    // thread.
    std::atomic<bool> mainSet{false};
    std::thread::id mainThread;
    // Apart from `mutex`, so a slow stderr does not hold up threads that only register or queue;
    // it also keeps a message and its stack trace together.
    std::mutex consoleMutex;
};

Sink& GetSink() {
    static Sink* sink = new Sink();  // never destroyed: threads may log during exit
    return *sink;
}

}  // namespace

const char* LogTypeName(LogType type) {
    switch (type) {
        case LogType::Error:
            return "Error";
        case LogType::Assert:
            return "Assert";
        case LogType::Warning:
            return "Warning";
        case LogType::Log:
            return "Log";
        case LogType::Exception:
            return "Exception";
    }
    return "Log";
}

void Log::Info(std::string_view message) { Write(LogType::Log, message); }
void Log::Warning(std::string_view message) { Write(LogType::Warning, message); }
void Log::Error(std::string_view message) { Write(LogType::Error, message); }
void Log::Assert(std::string_view message) { Write(LogType::Assert, message); }
void Log::Exception(std::string_view message, std::string_view stackTrace) {
    Write(LogType::Exception, message, stackTrace);
}

namespace {
// The listeners a line goes to, snapshot under the lock. Each thread keeps one pair of
// buffers, so that steady logging allocates no list; a line logged from inside a listener
// (the pair is in use) or while the thread's objects are torn down (from another
// thread-local's destructor) takes its own.
struct WriteTargets {
    std::vector<std::shared_ptr<Log::Listener>> threaded;
    std::vector<std::shared_ptr<Log::Listener>> mainNow;
    bool inUse = false;
};
// A plain bool without a destructor, so it can still be read after t_keptTargets is destroyed.
constinit thread_local bool t_keptTargetsGone = false;
struct KeptWriteTargets : WriteTargets {
    ~KeptWriteTargets() { t_keptTargetsGone = true; }
};
thread_local KeptWriteTargets t_keptTargets;
}  // namespace

void Log::Write(LogType type, std::string_view message, std::string_view stackTrace) {
    Sink& sink = GetSink();
    std::shared_ptr<Redactor> redactor;
    WriteTargets own;
    // The flag is tested first: once it is set, even reading t_keptTargets.inUse would touch a
    // destroyed object.
    WriteTargets& targets = t_keptTargetsGone || t_keptTargets.inUse ? own : t_keptTargets;
    targets.inUse = true;
    // Let go of the listeners when the line is delivered (also when one throws).
    struct Release {
        WriteTargets& t;
        ~Release() {
            t.mainNow.clear();
            t.threaded.clear();
            t.inUse = false;
        }
    } release{targets};
    auto& threaded = targets.threaded;
    auto& mainNow = targets.mainNow;
    bool onMain;
    {
        std::lock_guard lock(sink.mutex);
        if (!sink.mainSet.load()) {
            sink.mainThread = std::this_thread::get_id();
            sink.mainSet = true;
        }
        onMain = sink.mainThread == std::this_thread::get_id();
        redactor = sink.redactor;
    }
    // Runs without the lock, on the copied pointer, so a slow redactor does not block other
    // threads. An empty stack trace skips the redactor and stays empty.
    LogEntry entry{type, redactor ? (*redactor)(message) : std::string(message),
                   redactor && !stackTrace.empty() ? (*redactor)(stackTrace) : std::string(stackTrace)};
    {
        std::lock_guard lock(sink.mutex);
        bool anyMain = false;
        for (auto& slot : sink.listeners) {
            if (slot.threaded) {
                threaded.push_back(slot.fn);
            } else {
                anyMain = true;
                if (onMain) mainNow.push_back(slot.fn);
            }
        }
        // Queued once however many main-thread listeners there are: with two of them, a worker's
        // line is one entry and the pump calls both. With none it is not queued, so the queue does
        // not grow without a reader.
        if (anyMain && !onMain) sink.pendingMain.push_back(entry);
    }
    if (sink.console.load()) {
        std::lock_guard lock(sink.consoleMutex);
        std::fprintf(stderr, "[%s] %s\n", LogTypeName(type), entry.message.c_str());
        if (!entry.stackTrace.empty()) std::fprintf(stderr, "%s\n", entry.stackTrace.c_str());
    }
    // A listener that throws ends the delivery: the remaining ones miss the line and the exception
    // reaches the caller of the log function.
    for (auto& fn : threaded) (*fn)(entry);
    for (auto& fn : mainNow) (*fn)(entry);
}

static int AddListener(Log::Listener listener, bool threaded) {
    Sink& sink = GetSink();
    std::lock_guard lock(sink.mutex);
    int handle = sink.nextHandle++;
    sink.listeners.push_back({handle, threaded, std::make_shared<Log::Listener>(std::move(listener))});
    return handle;
}

int Log::AddThreadedListener(Listener listener) { return AddListener(std::move(listener), true); }
int Log::AddMainThreadListener(Listener listener) { return AddListener(std::move(listener), false); }

// An unknown handle changes nothing. A thread that copied the listener before this lock may still
// call it after the return, so whatever the listener captures must outlive that call.
void Log::RemoveListener(int handle) {
    Sink& sink = GetSink();
    std::lock_guard lock(sink.mutex);
    std::erase_if(sink.listeners, [&](const ListenerSlot& s) { return s.handle == handle; });
}

void Log::SetRedactor(Redactor redactor) {
    Sink& sink = GetSink();
    std::lock_guard lock(sink.mutex);
    sink.redactor = redactor ? std::make_shared<Redactor>(std::move(redactor)) : nullptr;
}

void Log::SetConsole(bool enabled) { GetSink().console = enabled; }
bool Log::ConsoleEnabled() { return GetSink().console.load(); }

void Log::SetMainThread() {
    Sink& sink = GetSink();
    std::lock_guard lock(sink.mutex);
    sink.mainThread = std::this_thread::get_id();
    sink.mainSet = true;
}

bool Log::IsMainThread() {
    Sink& sink = GetSink();
    std::lock_guard lock(sink.mutex);
    return !sink.mainSet.load() || sink.mainThread == std::this_thread::get_id();
}

namespace {

// A burst of worker lines should not pin its memory for the rest of the run.
constexpr size_t kKeptPumpEntries = 256;

// The buffers one pump delivers from; emptied (and the kept ones handed back) when the pump
// ends, also when a listener throws.
class PumpBuffers {
public:
    explicit PumpBuffers(Sink& sink) : m_sink(sink) {}
    PumpBuffers(const PumpBuffers&) = delete;
    PumpBuffers& operator=(const PumpBuffers&) = delete;

    // Under the sink's lock.
    void Claim() {
        if (m_sink.pumping) return;
        m_sink.pumping = true;
        m_entries = &m_sink.pumpEntries;
        m_listeners = &m_sink.pumpListeners;
    }

    std::vector<LogEntry>& Entries() { return *m_entries; }
    std::vector<std::shared_ptr<Log::Listener>>& Listeners() { return *m_listeners; }

    ~PumpBuffers() {
        // Outside the lock: the last copy of a removed listener may go here.
        m_listeners->clear();
        m_entries->clear();
        if (m_entries == &m_ownEntries) return;
        // Done while `pumping` is still set, so no other pump can claim the vector. After 300
        // lines the capacity is above 256 and is freed; one of up to 256 stays for the next swap.
        if (m_entries->capacity() > kKeptPumpEntries) std::vector<LogEntry>().swap(*m_entries);
        std::lock_guard lock(m_sink.mutex);
        m_sink.pumping = false;
    }

private:
    Sink& m_sink;
    std::vector<LogEntry> m_ownEntries;
    std::vector<std::shared_ptr<Log::Listener>> m_ownListeners;
    std::vector<LogEntry>* m_entries = &m_ownEntries;
    std::vector<std::shared_ptr<Log::Listener>>* m_listeners = &m_ownListeners;
};

}  // namespace

namespace {

void PumpEntries(Sink& sink) {
    // Declared outside the locked block, so its destructor, which takes the same mutex, runs after
    // the guard is gone, on the early return too.
    PumpBuffers buffers(sink);
    {
        std::lock_guard lock(sink.mutex);
        if (sink.pendingMain.empty()) return;
        buffers.Claim();
        // Leaves pendingMain empty but with the kept capacity. Lines that workers log during the
        // delivery land there and wait for the next pump.
        buffers.Entries().swap(sink.pendingMain);
        for (auto& slot : sink.listeners)
            if (!slot.threaded) buffers.Listeners().push_back(slot.fn);
    }
    for (auto& entry : buffers.Entries())
        for (auto& fn : buffers.Listeners()) (*fn)(entry);
}

void RunFrameListeners(Sink& sink) {
    // Relaxed is enough for a hint: the list itself is read under the lock, and a listener added
    // at this moment may first run at the next frame's end.
    if (sink.frameListenerCount.load(std::memory_order_relaxed) == 0) return;
    // Kept between frames so that a steady frame allocates nothing; main thread only.
    thread_local std::vector<std::shared_ptr<std::function<void()>>> snapshot;
    {
        std::lock_guard lock(sink.mutex);
        // The copy lets a listener remove itself or add others while the calls below run; added
        // ones first run at the next EndFrame.
        for (auto& [handle, fn] : sink.frameListeners) snapshot.push_back(fn);
    }
    struct Clear {
        std::vector<std::shared_ptr<std::function<void()>>>& v;
        ~Clear() { v.clear(); }
    } clear{snapshot};
    for (auto& fn : snapshot) (*fn)();
}

}  // namespace

void Log::PumpMainThread() { PumpEntries(GetSink()); }

void Log::EndFrame() { RunFrameListeners(GetSink()); }

int Log::AddFrameListener(std::function<void()> listener) {
    Sink& sink = GetSink();
    std::lock_guard lock(sink.mutex);
    int handle = sink.nextHandle++;
    sink.frameListeners.emplace_back(handle, std::make_shared<std::function<void()>>(std::move(listener)));
    sink.frameListenerCount = sink.frameListeners.size();
    return handle;
}

void Log::RemoveFrameListener(int handle) {
    Sink& sink = GetSink();
    // Declared before the guard and so destroyed after it: destroying what the function captured
    // may log, which would lock the same mutex again.
    std::shared_ptr<std::function<void()>> removed;  // released outside the lock
    std::lock_guard lock(sink.mutex);
    for (auto it = sink.frameListeners.begin(); it != sink.frameListeners.end(); ++it) {
        if (it->first != handle) continue;
        removed = std::move(it->second);
        sink.frameListeners.erase(it);
        break;
    }
    sink.frameListenerCount = sink.frameListeners.size();
}

// Owned jointly by the capture and its listener, so a thread still delivering a line after the
// capture is destroyed writes to live memory.
struct LogCapture::State {
    mutable std::mutex mutex;
    std::vector<LogEntry> entries;
};

LogCapture::LogCapture() : m_state(std::make_shared<State>()) {
    auto state = m_state;
    m_handle = Log::AddThreadedListener([state](const LogEntry& e) {
        std::lock_guard lock(state->mutex);
        state->entries.push_back(e);
    });
}

LogCapture::~LogCapture() { Log::RemoveListener(m_handle); }

std::vector<LogEntry> LogCapture::Entries() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->entries;
}

bool LogCapture::Contains(std::string_view fragment) const {
    std::lock_guard lock(m_state->mutex);
    for (auto& e : m_state->entries)
        if (e.message.find(fragment) != std::string::npos) return true;
    return false;
}

size_t LogCapture::Count(LogType type) const {
    std::lock_guard lock(m_state->mutex);
    size_t n = 0;
    for (auto& e : m_state->entries) n += e.type == type;
    return n;
}

void LogCapture::Clear() {
    std::lock_guard lock(m_state->mutex);
    m_state->entries.clear();
}

}  // namespace Engine
