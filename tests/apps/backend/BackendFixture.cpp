#include "apps/backend/BackendFixture.hpp"

#include <curl/curl.h>
#include <signal.h>

#include <climits>
#include <thread>

namespace QvnTest {
namespace {

size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

std::string BackendProcess::Binary() { return QVN_BACKEND_BIN; }

bool BackendProcess::Start(const std::filesystem::path& dir, const BackendOptions& options,
                           std::string* error) {
    m_dir = dir;
    m_options = options;
    std::filesystem::create_directories(dir);
    if (options.tls && !m_ca.Create(dir / "ca", error)) return false;
    if (!options.seed.is_null()) WriteFile(dir / "seed.json", options.seed.dump(2));
    return Launch(true, error);
}

bool BackendProcess::Restart(std::string* error) {
    Stop();
    return Launch(false, error);
}

bool BackendProcess::Launch(bool withSeed, std::string* error) {
    std::error_code ec;
    std::filesystem::remove(PortsFile(), ec);
    const std::string binary = m_options.binary.empty() ? Binary() : m_options.binary;
    std::vector<std::string> argv = {binary, "--data", (m_dir / "data").string(), "--ports-file",
                                     PortsFile().string()};
    if (withSeed && !m_options.seed.is_null())
        argv.insert(argv.end(), {"--seed", (m_dir / "seed.json").string()});
    if (m_options.tls)
        argv.insert(argv.end(), {"--cert", m_ca.serverCert.string(), "--key", m_ca.serverKey.string()});
    if (m_options.testRoutes) argv.push_back("--test-routes");
    argv.insert(argv.end(), m_options.extraArgs.begin(), m_options.extraArgs.end());
    if (!m_proc.Start(argv, m_dir / "backend.out", m_dir / "backend.err")) {
        if (error) *error = "cannot start " + binary;
        return false;
    }
    for (int i = 0; i < 200; ++i) {
        if (std::filesystem::exists(PortsFile())) {
            auto ports = nlohmann::json::parse(ReadFile(PortsFile()), nullptr, false);
            if (!ports.is_discarded()) {
                m_http = ports["http"].get<std::vector<int>>();
                m_https = ports["https"].get<std::vector<int>>();
                m_admin = ports["admin"];
                m_token = ports["admin_token"];
                return true;
            }
        }
        if (!m_proc.Running()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (error) *error = "back end did not come up: " + Stderr();
    m_proc.Stop();
    return false;
}

void BackendProcess::Stop() { m_proc.Stop(); }

int BackendProcess::Terminate() {
    if (!m_proc.Signal(SIGTERM)) return INT_MIN;
    return m_proc.Wait(std::chrono::seconds(10));
}

HttpResult BackendProcess::Admin(const std::string& method, const std::string& path,
                                 const nlohmann::json& body) const {
    std::vector<std::string> headers = {"X-Admin-Token: " + m_token};
    if (!body.is_null()) headers.push_back("Content-Type: application/json");
    return HttpCall(method, "http://127.0.0.1:" + std::to_string(m_admin) + path,
                    body.is_null() ? "" : body.dump(), headers);
}

nlohmann::json BackendProcess::RequestLog(const std::string& pathSuffix) const {
    std::string path = "/admin/requests";
    if (!pathSuffix.empty()) path += "?path=" + pathSuffix;
    auto answer = Admin("GET", path).Json();
    return answer.is_object() ? answer["requests"] : nlohmann::json::array();
}

int64_t BackendProcess::AddKnob(const nlohmann::json& knob) const {
    auto answer = Admin("POST", "/admin/knobs", knob).Json();
    return answer.is_object() && answer.contains("id") ? answer["id"].get<int64_t>() : -1;
}

HttpResult HttpCall(const std::string& method, const std::string& url, const std::string& body,
                    const std::vector<std::string>& headers, const std::filesystem::path& caFile) {
    HttpResult result;
    CURL* curl = curl_easy_init();
    curl_slist* list = nullptr;
    for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (!body.empty() || method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK) result.error = curl_easy_strerror(rc);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return result;
}

int RunPythonPeer(const std::vector<std::string>& args, std::string* output, std::chrono::seconds timeout) {
    TempDir scratch("qvn-py");
    std::vector<std::string> argv = {PythonPath()};
    argv.push_back((SourceDir() / "tests" / "peers" / args.at(0)).string());
    argv.insert(argv.end(), args.begin() + 1, args.end());
    ChildProcess p;
    if (!p.Start(argv, scratch / "out", scratch / "err")) return -1;
    int rc = p.Wait(timeout);
    if (output) *output = ReadFile(scratch / "out") + ReadFile(scratch / "err");
    return rc;
}

SignedInCharacter SignInCharacter(const BackendProcess& backend, const std::string& game,
                                  const std::string& user) {
    SignedInCharacter out;
    auto account = backend.Admin("POST", "/admin/accounts", {{"game", game}, {"user", user}}).Json();
    if (!account.is_object() || !account.contains("account_id")) return out;
    auto character =
        backend.Admin("POST", "/admin/characters", {{"account_id", account["account_id"]}}).Json();
    if (!character.is_object() || !character.contains("character_id")) return out;
    const std::string clientId = game + ":1.0";
    const std::string url = backend.HttpsUrl() + "/zel/gateway2/authorize/character?client_id=" + clientId +
                            "&zelReqId=0f8e4c1a-9b2d-4e6f-8a7b-3c5d1e2f4a6b";
    const std::string cid = character["character_id"].get<std::string>();
    const std::string form = "current_character_id=" + cid +
                             "&need_character_ids=false&scope=auth&device_id=dev-1&bundle_id=com.zel.demo"
                             "&client_id=" +
                             clientId;
    auto answer =
        HttpCall("POST", url, form,
                 {"Authorization: Bearer " + account["jwt"].get<std::string>(), "udid: a@test",
                  "Bundle-Id: com.zel.demo", "Device-Id: dev-1", "User-Agent: ZELNetwork/4.11 (Android)",
                  "Content-Type: application/x-www-form-urlencoded"},
                 backend.Ca().caCert)
            .Json();
    if (!answer.is_object() || !answer.contains("jwt")) return out;
    out.accountId = std::to_string(account["account_id"].get<int64_t>());
    out.accountToken = account["jwt"].get<std::string>();
    out.characterId = cid;
    out.characterToken = answer["jwt"].get<std::string>();
    return out;
}

nlohmann::json DemoSeed() {
    return nlohmann::json::parse(R"({
      "games": [{
        "id": "demo",
        "client_key": "demo-client-key",
        "collector_key": "demo-collector-key",
        "anonymous_password": "anon-pw-secret",
        "channel_credentials": [{"user": "facebook:80417", "password": "fb-token-secret"},
                                {"user": "googleplusv3:g1", "password": "g-token-secret"},
                                {"user": "line:banned1", "password": "line-token-secret"}],
        "banned_devices": ["banned-device"],
        "auth_policy": {"code_limit": 3, "code_window_seconds": 60, "minor_play_seconds": 3600, "is_holiday": true},
        "switches": {"enable_log": "true", "enable_batchlog": "false", "enable_collectlog": "TRUE",
                     "enable_sdkstats": true, "enable_hotupdate": false,
                     "enable_upload_logcache": "{\"data\":[]}"},
        "hotupdate": {"Version": "1.0.7", "DownloadUrlEn": "https://localhost:1/pkg-en.zip",
                      "DownloadUrlCn": "https://localhost:1/pkg-cn.zip"},
        "endpoints": {"chat2server_zel.test": [{"host": "127.0.0.1", "https_port": "5222", "port": "5222",
                                                "path": "", "schema": "tcp"}]},
        "token_ttl": {"account": 3600, "character": 1800, "device_token_duration": 90},
        "entrance": {"battle_report_cdn_url": "", "bundle_id": "com.zel.demo",
                     "bundle_source": [{"name": "main", "update_type": 2, "version": "1.0.0"}],
                     "cdn_url": "http://127.0.0.1:1", "channel": "local", "client_ip": "127.0.0.1",
                     "client_version": "1.0.0", "download_url": "", "flag_debug": "0",
                     "gate_addr": "127.0.0.1:7000", "hotfix": 0, "iso_code": "US", "min_compatible_version": "1.0.0",
                     "mt_end_at_ts": 0, "mt_reason": "", "mt_start_at_ts": 0, "now_ts": 0, "open_ts": 0,
                     "remote_dyn_res_version": "", "res_version": "1.0.0", "sdk_config": "{}",
                     "server_now_ts_millisecond": 0, "sign": ""},
        "client_config": {"s3_ak": "ak-demo", "s3_sk": "sk-demo", "s3_session_token": "st-demo",
                          "config": {"upload_bucket": "logs"}}
      }, {
        "id": "plain",
        "schema": "http"
      }]
    })");
}

}  // namespace QvnTest
