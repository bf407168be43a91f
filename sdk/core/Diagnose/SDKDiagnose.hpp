#pragma once
// The bridge to the customer-service library's network-diagnosis tool
// (static methods of "com.kvo.aics.diagnose.AICSDiagnoseManager"): back-end addresses to
// test, diagnoses computed on the SDK side, and diagnosis runs. Records cross as JSON
// text of string-keyed tables. Offered to the gameplay; the SDK itself does not call it.
//
// The tool calls a diagnose's listener on a thread of its own; OnExecute and every
// result update run there.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/core/Results/DictObject.hpp"

namespace sdkzel::Runtime::Diagnose {

using Zel::Object;
using Zel::ObjectList;
using Zel::ObjectMap;

class DiagnoseKeyValue : public Zel::DictObjectSO {
public:
    DiagnoseKeyValue() = default;
    explicit DiagnoseKeyValue(const ObjectMap& map) : Zel::DictObjectSO(map) {}
    // A null value keeps the old entry.
    DiagnoseKeyValue& SetTitle(const std::optional<std::string>& title);
    DiagnoseKeyValue& SetKey(const std::optional<std::string>& key);
    DiagnoseKeyValue& SetValue(const Object& value);
    std::optional<std::string> GetTitle() const;
    std::optional<std::string> GetKey() const;
    Object GetValue() const;
};

class DiagnoseConfig : public Zel::DictObjectSO {
public:
    static constexpr const char* InnerDiagnoseTypeUrlsTraceroute = "UrlsTraceroute";
    static constexpr const char* InnerDiagnoseTypeUrlsPing = "UrlsPing";
    static constexpr const char* InnerDiagnoseTypeUrlsDomainParse = "DomainParse";
    static constexpr const char* InnerDiagnoseTypeAppBase = "AppBase";
    static constexpr const char* InnerDiagnoseTypeMaintenance = "Maintenance";
    static constexpr const char* InnerDiagnoseTypeNetSpeed = "NetSpeed";
    // Chat-server addresses are recognised by this host-name prefix.
    static constexpr const char* ChatServerHostPrefix = "chat2server";

    DiagnoseConfig() = default;
    explicit DiagnoseConfig(const ObjectMap* map) : Zel::DictObjectSO(map) {}

    DiagnoseConfig& SetZelServerUrls(bool enable);
    // "urls" from the name service's services in use: each first address with
    // "/ping?client_id=" + the client id; neither the collector nor the chat server.
    DiagnoseConfig& RefreshZelServerUrls();
    std::optional<std::vector<DiagnoseKeyValue>> GetZelServerUrls() const;
    DiagnoseConfig& AddInnerUrlDiagnose(const std::optional<std::string>& type, const std::string& name,
                                        const std::vector<DiagnoseKeyValue>& values);
    DiagnoseConfig& RemoveInnerUrlDiagnose(const std::function<bool(const DiagnoseKeyValue&)>& predicate);
    bool ZelServerUrlsEnabled() const { return mZelServerUrlsEnable; }

private:
    bool mZelServerUrlsEnable = true;
};

class DiagnoseResult : public Zel::DictObjectSO {
public:
    DiagnoseResult& SetData(const Object& data);
    Object GetData() const;
    DiagnoseResult& SetSucceed(bool succeed);
    bool IsSucceed(bool def) const;
    DiagnoseResult& SetType(const std::optional<std::string>& type);
    std::string GetType(const std::string& def) const;
    DiagnoseResult& SetSource(const std::optional<std::string>& source);
    std::string GetSource(const std::string& def) const;
    DiagnoseResult& SetUiData(const std::optional<ObjectMap>& ui);
    std::optional<ObjectMap> GetUiData() const;
    // An empty key changes nothing; a null value removes the key.
    DiagnoseResult& PutUiData(const std::optional<std::string>& key, const std::optional<std::string>& value);
    DiagnoseResult& SetMessage(const std::optional<std::string>& message);
    std::string GetMessage(const std::string& def) const;
    DiagnoseResult& SetDuration(int64_t duration);
    int64_t GetDuration(int64_t def) const;
    // duration = time - startTime, when both are > 0 (a missing start counts as -1).
    DiagnoseResult& SetEndTime(int64_t time);
    DiagnoseResult& SetStartTime(int64_t startTime);
    int64_t GetStartTime(int64_t def) const;
};

class SDKDiagnose;

class Diagnose {
public:
    using DiagnoseUpdate = std::function<void(const DiagnoseResult* result)>;

    virtual ~Diagnose() = default;
    int32_t Total = 0;
    int32_t ExecuteOrder = 0;
    std::optional<std::string> Name;
    int64_t Duration = 0;
    // "Diagnose_" + a hash of the object + a fresh 36-character GUID, made on first read.
    std::string NativeIdentifyId();
    virtual void OnExecute(const DiagnoseUpdate& diagnoseUpdate) = 0;
    // "size", "sort", "title", "duration", "id", in this order.
    ObjectMap ToDict();

private:
    std::mutex m_idMutex;
    std::string m_id;
};

class FixedResultDiagnose : public Diagnose {
public:
    explicit FixedResultDiagnose(const std::vector<DiagnoseResult>* results);
    void OnExecute(const DiagnoseUpdate& diagnoseUpdate) override;

private:
    std::vector<DiagnoseResult> m_results;
};

class SDKDiagnose {
public:
    static constexpr const char* JavaClassName = "com.kvo.aics.diagnose.AICSDiagnoseManager";
    static constexpr const char* LabelID = "id";
    static constexpr const char* LabelTitle = "title";
    static constexpr const char* LabelData = "data";
    static constexpr const char* LabelKey = "key";
    static constexpr const char* LabelUrls = "urls";
    static constexpr const char* LabelSize = "size";
    static constexpr const char* LabelSort = "sort";
    static constexpr const char* LabelSucceed = "succeed";
    static constexpr const char* LabelType = "type";
    static constexpr const char* LabelSource = "source";
    static constexpr const char* LabelUI = "ui";
    static constexpr const char* LabelMessage = "message";
    static constexpr const char* LabelDuration = "duration";
    static constexpr const char* LabelStartTime = "startTime";
    static constexpr const char* LabelDiagnose = "diagnose";

    // Runs its diagnose when the tool asks; results go to the tool's updater.
    class AndroidDiagnoseExecuteListener : public Engine::JavaProxy {
    public:
        explicit AndroidDiagnoseExecuteListener(std::shared_ptr<Diagnose> diagnose);

    private:
        std::shared_ptr<Diagnose> m_diagnose;
    };

    static SDKDiagnose& Instance();

    bool AddDiagnose(const std::shared_ptr<Diagnose>& diagnose);
    bool RemoveDiagnose(const std::shared_ptr<Diagnose>& diagnose);
    bool SetConfig(DiagnoseConfig* config);
    std::optional<DiagnoseConfig> GetConfig();
    bool StartDiagnose(bool showConfirm);

    // A new process (for tests).
    void ResetForTests();

private:
    SDKDiagnose() = default;
    Engine::JavaClass* Tool();

    std::mutex m_mutex;
    std::optional<Engine::JavaClass> m_tool;
};

}  // namespace sdkzel::Runtime::Diagnose
