/*
 * Turns headers and form parts collected on a request into body bytes plus the matching
 * Content-Type header. Fields gather in a base form that cannot encode; SelectFormImplementation
 * picks an encoding and copies the field list into it, and that form's PrepareRequest and GetData
 * do the rest. The copied list points to the same field objects, so bytes that Payload() stores in
 * a field are seen through both lists. Each encoder caches its finished body. Headers are kept
 * apart from the fields and reach the outgoing table through LoadHeaders, so PrepareRequest has to
 * run before it for the Content-Type to be included.
 */
#include "sdk/core/Http/ZelHttpRequest.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "engine/Text/Base64.hpp"
#include "engine/Text/Utf16.hpp"
#include "sdk/core/Http/QueryBuilder.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::Network::Http {
namespace {

void Append(std::vector<uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// A header line of the multipart body: ASCII, every character above 127 as "?" (one per
// UTF-16 unit, as the line's characters count).
std::string AsciiLine(std::string_view text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = Engine::Utf16::DecodeNext(text, pos);
        if (cp < 128)
            out.push_back(static_cast<char>(cp));
        else
            out.append(Engine::Utf16::UnitsOf(cp), '?');
    }
    return out;
}

bool Contains(const std::vector<uint8_t>& haystack, std::string_view needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

std::string RandomBoundary() {
    uint32_t value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof(value)) != 1)
        throw std::runtime_error("no secure random bytes");
    // Eight hex digits at most plus the terminating zero. "%X" does not pad, so 255 gives "FF" and
    // the boundary's length varies.
    char hex[9];
    std::snprintf(hex, sizeof(hex), "%X", value);
    return std::string("ZEL_HTTPMultiPartForm_") + hex;
}

bool IsBlankText(std::string_view text) {
    // True for empty text too, since all_of holds on an empty range. The unsigned char parameter
    // matters: isspace is undefined for negative values, which UTF-8 bytes would be where char is
    // signed.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

// RFC 7578: the quoted name cannot be ended or broken into another header line.
std::string MultipartQuotedName(std::string_view text) {
    // Working on single bytes is enough, because the three replaced characters never occur inside
    // a multi-byte UTF-8 sequence. For example, a"b becomes "a%22b" with its outer quotes.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out.push_back(c);
    }
    return out + "\"";
}

std::vector<uint8_t> TextEncoding::GetBytes(std::string_view text) const {
    // Only this exact name converts; with another name the UTF-8 bytes are returned as they are.
    if (WebName == "us-ascii") {
        const std::string ascii = AsciiLine(text);
        return {ascii.begin(), ascii.end()};
    }
    return {text.begin(), text.end()};
}

const std::vector<uint8_t>& ZelHttpFieldData::Payload() {
    // The first call on a text field encodes it and stores the result in Binary; later calls
    // return those same bytes, even if Text or Encoding has changed since. The returned reference
    // points into the field, so it is valid only while Binary is not replaced.
    if (!Binary) {
        if (!Encoding) Encoding = TextEncoding::UTF8();
        Binary = Encoding->GetBytes(Text.value_or(""));
    }
    return *Binary;
}

// ---- ZelHttpFormBase ----

void ZelHttpFormBase::AddField(const std::string& fieldName, const std::string& value,
                               const TextEncoding& encoding) {
    if (!m_fields) m_fields.emplace();
    auto field = std::make_shared<ZelHttpFieldData>();
    field->Name = fieldName;
    field->Text = value;
    field->Encoding = encoding;
    field->MimeType = "text/plain; charset=" + encoding.WebName;
    m_fields->push_back(std::move(field));
    IsChanged = true;
    // Counted in UTF-16 units, not bytes: 256 units are not yet long, 257 are. The flag steers an
    // Automatic form to multipart.
    if (Engine::Utf16::Length(value) > LongLength) HasLongValue = true;
}

void ZelHttpFormBase::AddBinaryData(const std::string& fieldName, std::vector<uint8_t> content,
                                    std::optional<std::string> fileName,
                                    std::optional<std::string> mimeType) {
    if (!m_fields) m_fields.emplace();
    auto field = std::make_shared<ZelHttpFieldData>();
    field->Name = fieldName;
    field->Binary = std::move(content);
    // Only an absent name gets the default, so field "log" is sent as "log.dat". An empty name
    // given by the caller is kept, and the multipart body then leaves out the filename part.
    field->FileName = fileName ? std::move(fileName) : std::optional<std::string>(fieldName + ".dat");
    field->MimeType = mimeType ? std::move(mimeType) : std::optional<std::string>("application/octet-stream");
    m_fields->push_back(std::move(field));
    IsChanged = true;
    HasBinary = true;
}

// Replaces the fields held so far. The list is new but its pointers are shared, so a field added
// to the source later does not appear here, while a change inside an existing field does. A source
// without a list gives an empty one, and IsChanged forces the URL-encoded body to be built again.
void ZelHttpFormBase::CopyFrom(const ZelHttpFormBase& fields) {
    m_fields =
        fields.m_fields ? std::optional<FieldList>(*fields.m_fields) : std::optional<FieldList>(FieldList{});
    HasBinary = fields.HasBinary;
    HasLongValue = fields.HasLongValue;
    IsChanged = true;
}

void ZelHttpFormBase::PrepareRequest(ZelHttpRequest&) {
    throw std::logic_error("PrepareRequest not implemented");
}
std::vector<uint8_t> ZelHttpFormBase::GetData() { throw std::logic_error("GetData not implemented"); }

// ---- URL-encoded ----

namespace Implementations {

std::string ZelHttpUrlEncodedForm::EscapeString(std::string_view text) {
    // One pass over the UTF-8 bytes: the same as escaping 256-character pieces, and a
    // surrogate pair is never split.
    return QueryBuilder::EscapeData(text);
}

void ZelHttpUrlEncodedForm::PrepareRequest(ZelHttpRequest& request) {
    request.SetHeader("Content-Type", "application/x-www-form-urlencoded");
}

std::vector<uint8_t> ZelHttpUrlEncodedForm::GetData() {
    // The cache holds only while no field was added or copied in since it was built. If encoding
    // throws below, IsChanged stays as it was.
    if (CachedData && !IsChanged) return *CachedData;
    std::string text;
    bool first = true;
    for (const auto& field : m_fields.value_or(FieldList{})) {
        if (!first) text.push_back('&');
        first = false;
        text += EscapeString(field->Name);
        text.push_back('=');
        // Text is preferred over Binary because Payload() fills Binary for text fields as well;
        // testing Binary first would send such a field as Base64. Fields a = "1" and b = "x y"
        // give "a=1&b=x%20y".
        if ((!field->Text || field->Text->empty()) && field->Binary)
            text += EscapeString(Engine::Base64::Encode(*field->Binary));  // "+" and "/" escaped too
        else if (field->Text)
            text += EscapeString(*field->Text);
        else
            throw std::invalid_argument("form field " + field->Name + " has neither text nor bytes");
    }
    CachedData = std::vector<uint8_t>(text.begin(), text.end());
    IsChanged = false;
    return *CachedData;
}

// ---- multipart ----

ZelHttpMultiPartForm::ZelHttpMultiPartForm() : m_boundary(RandomBoundary()) {}

void ZelHttpMultiPartForm::EnsureBoundaryUnused() {
    if (CachedData) return;  // the body is fixed, and with it the boundary
    // Payload() is used so that the search runs over the very bytes that will be written, after
    // text encoding. As a side effect it fills Binary in the text fields.
    auto used = [this] {
        for (const auto& field : m_fields.value_or(FieldList{}))
            if (Contains(field->Payload(), m_boundary)) return true;
        return false;
    };
    while (used()) m_boundary = RandomBoundary();
}

void ZelHttpMultiPartForm::PrepareRequest(ZelHttpRequest& request) {
    // Must come before the header is set, as it may replace the boundary. GetData checks again,
    // but with the same payloads that check keeps the boundary, so header and body agree.
    EnsureBoundaryUnused();
    request.SetHeader("Content-Type", "multipart/form-data; boundary=" + m_boundary);
}

std::vector<uint8_t> ZelHttpMultiPartForm::GetData() {
    if (CachedData) return *CachedData;
    EnsureBoundaryUnused();
    std::vector<uint8_t> out;
    // Writes one header or boundary line, ended by CRLF. Non-ASCII characters in names come out as
    // "?" here.
    auto line = [&out](std::string_view text) {
        Append(out, AsciiLine(text));
        Append(out, "\r\n");
    };
    for (const auto& field : m_fields.value_or(FieldList{})) {
        line("--" + m_boundary);
        std::string disposition = "Content-Disposition: form-data; name=" + MultipartQuotedName(field->Name);
        if (field->FileName && !field->FileName->empty())
            disposition += "; filename=" + MultipartQuotedName(*field->FileName);
        line(disposition);
        if (field->MimeType && !field->MimeType->empty()) line("Content-Type: " + *field->MimeType);
        const std::vector<uint8_t>& payload = field->Payload();
        // Counts encoded bytes, not characters: "é" in UTF-8 gives 2.
        line("Content-Length: " + std::to_string(payload.size()));
        // The blank line ends the part's headers. The payload after it is appended directly, not
        // through line(), which would turn its non-ASCII bytes into "?".
        line("");
        out.insert(out.end(), payload.begin(), payload.end());
        Append(out, "\r\n");
    }
    // The closing delimiter carries two extra dashes. It is written even without fields, so the
    // body is never empty.
    line("--" + m_boundary + "--");
    IsChanged = false;
    CachedData = std::move(out);
    return *CachedData;
}

}  // namespace Implementations

// ---- ZelHttpRequest ----

void ZelHttpRequest::AddField(const std::string& name, const std::string& value) {
    AddField(name, value, TextEncoding::UTF8());
}

void ZelHttpRequest::AddField(const std::string& name, const std::string& value,
                              const TextEncoding& encoding) {
    if (!m_fieldCollector) m_fieldCollector = std::make_shared<ZelHttpFormBase>();
    m_fieldCollector->AddField(name, value, encoding);
}

void ZelHttpRequest::AddFields(const std::optional<SDKCore::TextTable>& fields) {
    if (!fields) return;
    // Adds to the fields already present; a repeated name makes a second field and does not
    // replace the first.
    for (const auto& [name, value] : *fields) AddField(name, value);
}

void ZelHttpRequest::AddBinaryData(const std::string& name, std::vector<uint8_t> content,
                                   std::optional<std::string> fileName, std::optional<std::string> mimeType) {
    if (!m_fieldCollector) m_fieldCollector = std::make_shared<ZelHttpFormBase>();
    m_fieldCollector->AddBinaryData(name, std::move(content), std::move(fileName), std::move(mimeType));
}

std::optional<ZelHttpFormBase::FieldList> ZelHttpRequest::GetFormFields() const {
    if (!m_fieldCollector || m_fieldCollector->IsEmpty()) return std::nullopt;
    return *m_fieldCollector->Fields();
}

void ZelHttpRequest::ClearForm() {
    // Both go together: with the old form left in place, SelectFormImplementation would keep
    // returning it. Headers stay, including a Content-Type set by PrepareRequest.
    m_fieldCollector.reset();
    m_formImpl.reset();
}

void ZelHttpRequest::AddHeader(const std::string& name, const std::string& value) {
    if (!m_headers) m_headers.emplace();
    (*m_headers)[name].push_back(value);
}

void ZelHttpRequest::AddHeaders(const std::optional<SDKCore::TextTable>& headers) {
    if (!headers) return;
    // Entries with a blank name are skipped, but blank values are kept, unlike in SetHeader.
    for (const auto& [name, value] : *headers)
        if (!IsBlankText(name)) AddHeader(name, value);
}

void ZelHttpRequest::SetHeader(const std::string& name, const std::string& value) {
    // A blank value leaves an earlier value in place; use RemoveHeader to drop one. Otherwise this
    // replaces the whole list of values, where AddHeader appends to it.
    if (IsBlankText(name) || IsBlankText(value)) return;
    if (!m_headers) m_headers.emplace();
    (*m_headers)[name] = {value};
}

bool ZelHttpRequest::RemoveHeader(const std::string& name) { return m_headers && m_headers->Erase(name); }

bool ZelHttpRequest::HasHeader(const std::string& name) const {
    return m_headers && m_headers->contains(name);
}

std::optional<std::string> ZelHttpRequest::GetFirstHeaderValue(const std::string& name) const {
    auto values = GetHeaderValues(name);
    if (!values) return std::nullopt;
    // front() is valid because GetHeaderValues returns nothing for an empty list.
    return values->front();
}

std::optional<std::vector<std::string>> ZelHttpRequest::GetHeaderValues(const std::string& name) const {
    if (!m_headers) return std::nullopt;
    auto it = m_headers->find(name);
    if (it == m_headers->end() || it->second.empty()) return std::nullopt;
    return it->second;
}

void ZelHttpRequest::RemoveHeaders() {
    // Empties the table but keeps it present, so LoadHeaders afterwards returns true and adds
    // nothing.
    if (m_headers) m_headers->clear();
}

std::shared_ptr<ZelHttpFormBase> ZelHttpRequest::SelectFormImplementation() {
    // The choice is made once. Fields added to the request later, or a changed FormUsage or
    // Method, do not affect this form until ClearForm. A form given through SetForm is returned as
    // it is, even when no field was added.
    if (m_formImpl) return m_formImpl;
    if (!m_fieldCollector) {
        if (auto* log = Utils::LogUtil::I())
            log->Log("Fail SelectFormImplementation while field collector null.");
        return nullptr;
    }
    // An explicit UrlEncoded wins over everything, binary fields included. Under Automatic, a Post
    // is multipart even with one short text field; other methods are only when a field is binary
    // or long.
    const bool multipart = FormUsage != ZelHttpFormUsage::UrlEncoded &&
                           (FormUsage == ZelHttpFormUsage::Multipart || m_fieldCollector->HasBinary ||
                            m_fieldCollector->HasLongValue || Method == SDKCore::Method::Post);
    if (multipart)
        m_formImpl = std::make_shared<Implementations::ZelHttpMultiPartForm>();
    else
        m_formImpl = std::make_shared<Implementations::ZelHttpUrlEncodedForm>();
    m_formImpl->CopyFrom(*m_fieldCollector);
    return m_formImpl;
}

int64_t ZelHttpRequest::UploadStreamLength() const {
    if (!UploadStream || !UseUploadStreamLength) return -1;
    std::istream& in = *UploadStream;
    const std::istream::pos_type at = in.tellg();
    if (at == std::istream::pos_type(-1)) return -1;
    // Measures the whole stream from its beginning, not what is left: a 100-byte stream read up to
    // 40 still gives 100.
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    // A failed seek sets the fail bit, and seekg does nothing while it is set, so the state is
    // cleared before the read position is put back.
    in.clear();
    in.seekg(at);
    return end == std::istream::pos_type(-1) ? -1 : static_cast<int64_t>(end);
}

bool ZelHttpRequest::LoadHeaders(HeaderTable* target) const {
    if (!target || !m_headers) {
        if (auto* log = Utils::LogUtil::I())
            log->Log(std::string("Fail load zel http request headers while request or header null.") +
                     (target ? "target" : "") + " headers=" + (m_headers ? "set" : ""));
        return false;
    }
    for (const auto& [name, values] : *m_headers) {
        // Names are checked one at a time, so headers before the clashing one are already in the
        // target when this throws.
        if (target->contains(name))
            throw std::invalid_argument("An item with the same key has already been added. Key: " + name);
        (*target)[name] = values;
    }
    return true;
}

}  // namespace Zel::Network::Http
