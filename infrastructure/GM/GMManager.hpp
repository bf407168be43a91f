#pragma once
// GM (game master) commands of development builds: a command line runs locally when a local
// handler of its (lower-case) name exists, else through the registered GM service. Main
// thread.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Task.hpp"

namespace K5 {

struct GMResult {
    std::string Error;
    std::string Result;
    // A result with nothing to report.
    static const std::shared_ptr<GMResult>& empty();
};

using GMAction = std::function<std::shared_ptr<GMResult>(const std::vector<std::string>& args)>;

class IGMService {
public:
    virtual ~IGMService() = default;
    virtual Engine::Task<std::shared_ptr<GMResult>> Request(std::string command,
                                                            std::vector<std::string> args) = 0;
};

class GMManager {
public:
    static void RegisterService(std::shared_ptr<IGMService> service);
    static void RegisterLocalCommand(const std::string& cmd, GMAction action);
    // A handler that calls `action` (when set) and answers GMResult::empty().
    static void RegisterLocalCommand(const std::string& cmd,
                                     std::function<void(const std::vector<std::string>&)> action);
    // Appends every local command name starting with `input` (ASCII case ignored), in table order.
    static void GetLocalCommandCompletions(const std::string& input, std::vector<std::string>& completions);
    // Starts the command without waiting for it.
    static void RequestCommand(const std::string& input);
    static Engine::Task<std::shared_ptr<GMResult>> RequestCommandAsync(std::string input);
    // The last reported result's text (empty when none), then forgets that result.
    static std::string GetGMResultAndClear();
    static void OnGMResult(std::shared_ptr<GMResult> result);
    static std::string ParseInput(const std::string& input, std::vector<std::string>& args);
    static bool ExecuteIfItIsLocalCommand(const std::string& command, const std::vector<std::string>& args,
                                          std::shared_ptr<GMResult>& result);

    static std::shared_ptr<GMResult> Result();
    static std::shared_ptr<IGMService> Service();
    static void ResetForTests();
};

}  // namespace K5
