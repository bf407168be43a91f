#pragma once
// Request bodies for the native HTTP bridge: a request collects headers, text fields and
// binary parts, then picks one of two form encodings, URL-encoded or multipart; the form
// sets "Content-Type" and produces the body bytes.
//
// Multipart names and file names are written with '"', CR and LF as %22, %0D and %0A
// (RFC 7578), so a name cannot end its quoted string or start a header of its own. The
// boundary is "ZEL_HTTPMultiPartForm_" + a random 32-bit number in upper-case hex, drawn
// again when a payload holds it. URL-encoded values, Base64 of binary fields included,
// are percent-encoded in one pass over the UTF-8 bytes (RFC 3986 unreserved kept).

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"
#include "sdk/core/Http/SDKCore.hpp"

namespace Zel::Network::Http {

// `text` as a quoted multipart name: '"', CR and LF as %22, %0D and %0A, inside quotes.
std::string MultipartQuotedName(std::string_view text);

enum class ZelHttpFormUsage : int { Automatic = 0, UrlEncoded = 1, Multipart = 2 };

// A text encoding of form fields: UTF-8, or US-ASCII (characters above 127 as "?").
struct TextEncoding {
    std::string WebName;
    static TextEncoding UTF8() { return {"utf-8"}; }
    static TextEncoding ASCII() { return {"us-ascii"}; }
    std::vector<uint8_t> GetBytes(std::string_view text) const;
};

struct ZelHttpFieldData {
    std::string Name;
    std::optional<std::string> FileName, MimeType;
    std::optional<TextEncoding> Encoding;
    std::optional<std::string> Text;
    std::optional<std::vector<uint8_t>> Binary;
    // Binary, else Text in its encoding (UTF-8 when none, which is then stored); kept.
    const std::vector<uint8_t>& Payload();
};

class ZelHttpRequest;

class ZelHttpFormBase {
public:
    static constexpr size_t LongLength = 256;
    using FieldList = std::vector<std::shared_ptr<ZelHttpFieldData>>;

    virtual ~ZelHttpFormBase() = default;
    void AddField(const std::string& fieldName, const std::string& value) {
        AddField(fieldName, value, TextEncoding::UTF8());
    }
    void AddField(const std::string& fieldName, const std::string& value, const TextEncoding& encoding);
    void AddBinaryData(const std::string& fieldName, std::vector<uint8_t> content,
                       std::optional<std::string> fileName = std::nullopt,
                       std::optional<std::string> mimeType = std::nullopt);
    // The same field objects in a new list, with the flags.
    virtual void CopyFrom(const ZelHttpFormBase& fields);
    // Sets the request's content type; the base form throws std::logic_error.
    virtual void PrepareRequest(ZelHttpRequest& request);
    // The encoded body; the base form throws std::logic_error.
    virtual std::vector<uint8_t> GetData();

    const std::optional<FieldList>& Fields() const { return m_fields; }
    bool IsEmpty() const { return !m_fields || m_fields->empty(); }
    bool IsChanged = false;
    bool HasBinary = false;
    bool HasLongValue = false;

protected:
    std::optional<FieldList> m_fields;
};

namespace Implementations {

class ZelHttpUrlEncodedForm final : public ZelHttpFormBase {
public:
    static constexpr size_t EscapeTreshold = 256;
    void PrepareRequest(ZelHttpRequest& request) override;
    std::vector<uint8_t> GetData() override;
    // Percent-encoding of the UTF-8 bytes, unreserved characters kept.
    static std::string EscapeString(std::string_view text);

private:
    std::optional<std::vector<uint8_t>> CachedData;
};

class ZelHttpMultiPartForm final : public ZelHttpFormBase {
public:
    ZelHttpMultiPartForm();
    const std::string& Boundary() const { return m_boundary; }
    void PrepareRequest(ZelHttpRequest& request) override;
    std::vector<uint8_t> GetData() override;

private:
    // Draws a new boundary while a payload holds the current one.
    void EnsureBoundaryUnused();
    std::string m_boundary;
    std::optional<std::vector<uint8_t>> CachedData;
};

}  // namespace Implementations

class ZelHttpRequest {
public:
    // Names compare exactly; values in order.
    using HeaderTable = Qvn::InsertionOrderedMap<std::string, std::vector<std::string>>;

    ZelHttpRequest() = default;
    explicit ZelHttpRequest(SDKCore::Method method) : Method(method) {}

    SDKCore::Method Method = SDKCore::Method::Get;
    ZelHttpFormUsage FormUsage = ZelHttpFormUsage::Automatic;
    // Carried for callers; the bridge does not send them.
    std::optional<std::vector<uint8_t>> RawData;
    std::shared_ptr<std::istream> UploadStream;
    bool UseUploadStreamLength = false;
    // The stream's length when one is set and its length is used; -1 otherwise or when the
    // stream cannot tell it.
    int64_t UploadStreamLength() const;

    void AddField(const std::string& name, const std::string& value);
    void AddField(const std::string& name, const std::string& value, const TextEncoding& encoding);
    void AddFields(const std::optional<SDKCore::TextTable>& fields);
    void AddBinaryData(const std::string& name, std::vector<uint8_t> content,
                       std::optional<std::string> fileName = std::nullopt,
                       std::optional<std::string> mimeType = std::nullopt);
    void SetForm(std::shared_ptr<ZelHttpFormBase> form) { m_formImpl = std::move(form); }
    std::optional<ZelHttpFormBase::FieldList> GetFormFields() const;
    void ClearForm();

    void AddHeader(const std::string& name, const std::string& value);
    void AddHeaders(const std::optional<SDKCore::TextTable>& headers);
    void SetHeader(const std::string& name, const std::string& value);
    bool RemoveHeader(const std::string& name);
    bool HasHeader(const std::string& name) const;
    std::optional<std::string> GetFirstHeaderValue(const std::string& name) const;
    std::optional<std::vector<std::string>> GetHeaderValues(const std::string& name) const;
    void RemoveHeaders();
    const std::optional<HeaderTable>& Headers() const { return m_headers; }

    // The chosen form (made on first call), or nothing when no field was added (logged).
    std::shared_ptr<ZelHttpFormBase> SelectFormImplementation();
    // Adds every header to `target`; false (logged) when there are none. A name that
    // `target` already holds throws std::invalid_argument.
    bool LoadHeaders(HeaderTable* target) const;

private:
    std::optional<HeaderTable> m_headers;
    std::shared_ptr<ZelHttpFormBase> m_fieldCollector;
    std::shared_ptr<ZelHttpFormBase> m_formImpl;
};

}  // namespace Zel::Network::Http
