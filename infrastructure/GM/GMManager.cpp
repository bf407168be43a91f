/*
 * Splits a typed command line into a name and arguments and runs it through a local handler or,
 * failing that, through the registered service. Handlers, service and last result live in one
 * process-wide state shared by the static methods. An answer from either route passes through
 * OnGMResult, which stores and logs it, and then goes back to the awaiting caller. Handlers and
 * service must be registered before a command that needs them is requested.
 */
#include "infrastructure/GM/GMManager.hpp"

#include "common/Runtime/Debug/D.hpp"
#include "engine/Log.hpp"
#include "engine/MainThread.hpp"

namespace K5 {

namespace {

struct State {
    std::shared_ptr<GMResult> result;
    std::shared_ptr<IGMService> service;
    // Names compare exactly, as registered; the table keeps registration order for
    // completions.
    std::vector<std::pair<std::string, GMAction>> localCommands;
};
State& S() {
    // Allocated once and not deleted, so it stays usable while other statics are being destroyed
    // at exit.
    static State* state = new State();
    return *state;
}

// Informational lines of the framework logger, written while its switch is on.
void Info(const std::string& line) {
    if (auto* d = Qvn::D::I()) d->Log(line);
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The pointer goes into the vector, so a later registration may invalidate it; use it at once.
GMAction* FindLocal(const std::string& name) {
    for (auto& [cmd, action] : S().localCommands)
        if (cmd == name) return &action;
    return nullptr;
}

}  // namespace

const std::shared_ptr<GMResult>& GMResult::empty() {
    static const std::shared_ptr<GMResult> instance = std::make_shared<GMResult>();
    return instance;
}

void GMManager::RegisterService(std::shared_ptr<IGMService> service) { S().service = std::move(service); }

void GMManager::RegisterLocalCommand(const std::string& cmd, GMAction action) {
    // Registering a name again swaps the handler in place, so the name keeps its position and is
    // not listed twice in completions.
    if (GMAction* existing = FindLocal(cmd)) {
        *existing = std::move(action);
        return;
    }
    S().localCommands.emplace_back(cmd, std::move(action));
}

void GMManager::RegisterLocalCommand(const std::string& cmd,
                                     std::function<void(const std::vector<std::string>&)> action) {
    RegisterLocalCommand(cmd, GMAction([action](const std::vector<std::string>& args) {
                             if (action) action(args);
                             return GMResult::empty();
                         }));
}

void GMManager::GetLocalCommandCompletions(const std::string& input, std::vector<std::string>& completions) {
    const std::string prefix = Lower(input);
    for (const auto& [cmd, action] : S().localCommands)
        if (Lower(cmd).starts_with(prefix)) completions.push_back(cmd);
}

void GMManager::RequestCommand(const std::string& input) {
    Info("Request command: " + input);
    // Not awaited: a failure reaches the task runtime's report of unobserved faults.
    RequestCommandAsync(input).Forget();
}

// The input is taken by value so that the coroutine owns its text: RequestCommand does not wait,
// and its caller's string may be gone when this resumes.
Engine::Task<std::shared_ptr<GMResult>> GMManager::RequestCommandAsync(std::string input) {
    QVN_ASSERT_MAIN_THREAD();
    Info("Request command: " + input);
    std::vector<std::string> args;
    const std::string command = ParseInput(input, args);
    std::shared_ptr<GMResult> local;
    if (ExecuteIfItIsLocalCommand(command, args, local)) {
        OnGMResult(local);
        co_return local;
    }
    // The local copy keeps the service alive across the await, even if another one is registered
    // meanwhile.
    if (auto service = S().service) {
        std::shared_ptr<GMResult> answer = co_await service->Request(command, args);
        OnGMResult(answer);
        co_return answer;
    }
    // This answer does not go through OnGMResult, so it is not logged and the stored result stays
    // as it was.
    auto missing = std::make_shared<GMResult>();
    missing->Error = "GM service has not been initialized yet";
    co_return missing;
}

std::string GMManager::GetGMResultAndClear() {
    std::string text = S().result ? S().result->Result : std::string();
    S().result.reset();
    return text;
}

void GMManager::OnGMResult(std::shared_ptr<GMResult> result) {
    S().result = result;
    if (!result) return;
    if (!result->Result.empty()) Info("GM Success: " + result->Result);
    if (!result->Error.empty()) Qvn::D::Error("GM Failed: " + result->Error + ", " + result->Result);
}

std::string GMManager::ParseInput(const std::string& input, std::vector<std::string>& args) {
    args.clear();
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t space = input.find(' ', start);
        // Repeated spaces give empty arguments: "give  5" with two spaces yields the command
        // "give" and the arguments "" and "5". Empty input yields one empty piece, so front() and
        // begin() + 1 below are valid.
        pieces.push_back(input.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    args.assign(pieces.begin() + 1, pieces.end());
    return pieces.front();
}

bool GMManager::ExecuteIfItIsLocalCommand(const std::string& command, const std::vector<std::string>& args,
                                          std::shared_ptr<GMResult>& result) {
    // Only the lookup is lowered; the service receives the command as typed.
    GMAction* action = FindLocal(Lower(command));
    if (!action) {
        result = GMResult::empty();
        return false;
    }
    Engine::Log::Info("Local gm command found: " + command);
    // A throwing handler still counts as executed: the failure becomes a result with Error set,
    // and the command is not passed on to the service.
    try {
        result = (*action)(args);
    } catch (const std::exception& e) {
        result = std::make_shared<GMResult>();
        result->Error = std::string("GM Failed: ") + e.what();
    }
    return true;
}

std::shared_ptr<GMResult> GMManager::Result() { return S().result; }
std::shared_ptr<IGMService> GMManager::Service() { return S().service; }

void GMManager::ResetForTests() {
    S().result.reset();
    S().service.reset();
    S().localCommands.clear();
}

}  // namespace K5
