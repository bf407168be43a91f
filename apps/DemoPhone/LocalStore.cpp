#include "apps/DemoPhone/LocalStore.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>

#include "engine/Text/Hex.hpp"
#include "engine/ThreadPool.hpp"

using namespace Engine;

namespace DemoPhone {
namespace {

struct Purchased {
    std::string productId;
    bool consumed = false;
};

struct State {
    std::mutex mutex;
    std::condition_variable idle;
    bool open = false;
    std::vector<StoreProduct> products;
    std::string key;
    std::deque<LocalStore::Outcome> outcomes;
    std::map<std::string, Purchased> purchases;  // by purchase token
    std::vector<std::string> consumed;
    std::vector<std::string> calls;
    int64_t nextOrder = 1000;
    int pending = 0;
    std::shared_ptr<ThreadPool> thread;
};

State& TheState() {
    static State* state = new State();
    return *state;
}

std::string RandomToken() {
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::lock_guard lock(mutex);
    std::string token;
    for (int i = 0; i < 32; ++i) token += Hex::Digit(static_cast<unsigned>(random() % 16));
    return token;
}

// Runs `work` on the store thread; its answer is given there.
void Later(std::function<void()> work) {
    State& s = TheState();
    std::shared_ptr<ThreadPool> thread;
    {
        std::lock_guard lock(s.mutex);
        if (!s.thread) s.thread = std::make_shared<ThreadPool>(1, "LocalStore");
        thread = s.thread;
        ++s.pending;
    }
    const bool queued = thread->Enqueue([work = std::move(work)] {
        work();
        State& st = TheState();
        std::lock_guard lock(st.mutex);
        --st.pending;
        st.idle.notify_all();
    });
    if (!queued) {
        std::lock_guard lock(s.mutex);
        --s.pending;
    }
}

}  // namespace

void LocalStore::Open(std::vector<StoreProduct> products, std::string signingKey) {
    Reset();
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    s.open = true;
    s.products = std::move(products);
    s.key = std::move(signingKey);
}

void LocalStore::Reset() {
    State& s = TheState();
    std::shared_ptr<ThreadPool> thread;
    {
        std::lock_guard lock(s.mutex);
        thread = std::move(s.thread);
    }
    if (thread) thread->Shutdown();
    std::lock_guard lock(s.mutex);
    s.open = false;
    s.products.clear();
    s.key.clear();
    s.outcomes.clear();
    s.purchases.clear();
    s.consumed.clear();
    s.calls.clear();
    s.pending = 0;
}

void LocalStore::ScriptPurchases(std::vector<Outcome> outcomes) {
    std::lock_guard lock(TheState().mutex);
    TheState().outcomes.assign(outcomes.begin(), outcomes.end());
}

void LocalStore::QueryProducts(const std::vector<std::string>& ids, Answer answer) {
    State& s = TheState();
    nlohmann::json list = nlohmann::json::array();
    bool open;
    {
        std::lock_guard lock(s.mutex);
        s.calls.push_back("QueryProducts");
        open = s.open;
        for (const auto& p : s.products)
            if (std::find(ids.begin(), ids.end(), p.id) != ids.end())
                list.push_back({{"product_id", p.id},
                                {"formatted_price", p.formattedPrice},
                                {"price_country", p.currency},
                                {"discount_price", p.discountPrice}});
    }
    Later([open, text = list.dump(), answer = std::move(answer)] {
        if (!answer) return;
        if (!open) return answer(kError, "store not open", "");
        answer(kOk, "ok", text);
    });
}

void LocalStore::Purchase(const std::string& productId, const std::string& developerPayload, Answer answer) {
    State& s = TheState();
    int code = kOk;
    std::string message = "ok", data;
    Outcome outcome = Outcome::Purchased;
    {
        std::lock_guard lock(s.mutex);
        s.calls.push_back("Purchase:" + productId);
        if (!s.outcomes.empty()) {
            outcome = s.outcomes.front();
            s.outcomes.pop_front();
        }
        bool sold = false;
        for (const auto& p : s.products) sold = sold || p.id == productId;
        if (!s.open) {
            code = kError;
            message = "store not open";
        } else if (!sold) {
            code = kItemUnavailable;
            message = "item unavailable";
        } else if (outcome == Outcome::Canceled) {
            code = kUserCanceled;
            message = "user canceled";
        } else if (outcome == Outcome::Failed) {
            code = kError;
            message = "payment declined";
        } else if (outcome == Outcome::Purchased) {
            const std::string token = RandomToken();
            const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
            const std::string iap = nlohmann::json{
                {"orderId", "LS." + std::to_string(s.nextOrder++)},
                {"productId", productId},
                {"purchaseToken", token},
                {"developerPayload", developerPayload},
                {"purchaseTime", now}}.dump();
            s.purchases[token] = {productId, false};
            data = nlohmann::json{{"iap_data", iap}, {"signature", Sign(s.key, iap)}}.dump();
        }
    }
    if (outcome == Outcome::NoAnswer && code == kOk) return;
    Later([code, message, data, answer = std::move(answer)] {
        if (answer) answer(code, message, data);
    });
}

void LocalStore::Consume(const std::string& purchaseToken, Answer answer) {
    State& s = TheState();
    int code = kError;
    {
        std::lock_guard lock(s.mutex);
        s.calls.push_back("Consume");
        auto it = s.purchases.find(purchaseToken);
        if (it != s.purchases.end() && !it->second.consumed) {
            it->second.consumed = true;
            s.consumed.push_back(purchaseToken);
            code = kOk;
        }
    }
    Later([code, answer = std::move(answer)] {
        if (answer) answer(code, code == kOk ? "consumed" : "unknown or consumed purchase", "");
    });
}

std::string LocalStore::Sign(const std::string& key, const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &size);
    return Hex::Encode(digest, size);
}

std::vector<std::string> LocalStore::Consumed() {
    std::lock_guard lock(TheState().mutex);
    return TheState().consumed;
}

std::vector<std::string> LocalStore::Calls() {
    std::lock_guard lock(TheState().mutex);
    return TheState().calls;
}

bool LocalStore::Drain(int timeoutMs) {
    State& s = TheState();
    std::unique_lock lock(s.mutex);
    return s.idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return s.pending == 0; });
}

}  // namespace DemoPhone
