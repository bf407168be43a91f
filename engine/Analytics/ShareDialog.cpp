/*
 * Keeps at most one open share dialog: ShareLink records the request and stores its callback, and
 * Answer closes the dialog and hands the result over. A mutex guards the shared state.
 */
#include "engine/Analytics/ShareDialog.hpp"

#include <mutex>
#include <utility>

namespace Engine::Vendor {

namespace {

struct DialogState {
    std::mutex mutex;
    std::vector<Call> calls;
    std::function<void(const ShareResult&)> open;
    // Separate from the callback, since a dialog may be opened with an empty one.
    bool isOpen = false;
};
DialogState& Dialog() {
    static DialogState state;
    return state;
}

}  // namespace

std::string ShareDialog::GraphApiVersion() { return "v18.0"; }

void ShareDialog::ShareLink(const std::string& contentUrl, const std::string& title,
                            const std::string& description,
                            std::function<void(const ShareResult&)> callback) {
    std::lock_guard lock(Dialog().mutex);
    Dialog().calls.push_back({"ShareLink", contentUrl + "|" + title + "|" + description});
    // A second ShareLink before an answer replaces the first callback, which is then never called.
    Dialog().open = std::move(callback);
    Dialog().isOpen = true;
}

bool ShareDialog::IsOpen() {
    std::lock_guard lock(Dialog().mutex);
    return Dialog().isOpen;
}

bool ShareDialog::Answer(const ShareResult& result) {
    std::function<void(const ShareResult&)> callback;
    {
        std::lock_guard lock(Dialog().mutex);
        if (!Dialog().isOpen) return false;
        Dialog().isOpen = false;
        callback = std::move(Dialog().open);
        Dialog().open = nullptr;
        // Cancellation wins over an error, and an error over a post id, when several are set.
        Dialog().calls.push_back({"Answer", result.cancelled        ? "cancelled"
                                            : !result.error.empty() ? "error " + result.error
                                                                    : "posted " + result.postId});
    }
    // Called after the lock is released, so the callback can open the next dialog.
    if (callback) callback(result);
    return true;
}

std::vector<Call> ShareDialog::Calls() {
    std::lock_guard lock(Dialog().mutex);
    return Dialog().calls;
}

void ShareDialog::Reset() {
    std::lock_guard lock(Dialog().mutex);
    Dialog().calls.clear();
    Dialog().open = nullptr;
    Dialog().isOpen = false;
}

}  // namespace Engine::Vendor
