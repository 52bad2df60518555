/*
 * Turns the fields of one commit record into JSON text by hand, so key order, escaping and number
 * forms are fixed here and not by a library. The setters copy non-null values into the members,
 * and setUri strips the user info on the way in. toJson then writes the members through
 * appendString, which decodes UTF-8 and emits plain ASCII, with escapes for the rest. One string
 * that does not decode makes the whole call return an error instead of text.
 */
#include "wirax-cloud/core/io/WdcObjectCommitData.h"

#include <ctime>

namespace {

// Upper case matters: the digits end up in the stored escapes.
constexpr char kHex[] = "0123456789ABCDEF";

void appendU16(std::string& out, uint32_t unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

// One well-formed UTF-8 sequence at text[i] (shortest form, no surrogates, at most
// U+10FFFF); its code point and length, or false.
bool decodeUtf8(std::string_view text, size_t i, uint32_t& cp, size_t& size) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    // lo and hi bound the second byte only; later bytes take the full 0x80 to 0xBF. The narrower
    // bounds set below reject overlong forms (after E0 and F0), surrogates (after ED) and values
    // above U+10FFFF (after F4).
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // Leads C0 and C1 are left out because they could only start an overlong form of an ASCII
    // character.
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return false;
    }
    // A sequence cut off by the end of the text is refused here, before the loop reads its bytes.
    // The caller guarantees i < text.size(), so the subtraction cannot wrap.
    if (text.size() - i < size) return false;
    for (size_t k = 1; k < size; ++k) {
        const unsigned char next = byte(i + k);
        if (next < (k == 1 ? lo : 0x80) || next > (k == 1 ? hi : 0xBF)) return false;
        cp = (cp << 6) | (next & 0x3F);
    }
    return true;
}

// On false, out keeps the opening quote and whatever was escaped so far, so the caller has to
// discard it.
bool appendString(std::string& out, std::string_view value) {
    out += '"';
    for (size_t i = 0; i < value.size();) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c >= 0x80) {
            uint32_t cp = 0;
            size_t size = 0;
            if (!decodeUtf8(value, i, cp, size)) return false;
            if (cp < 0x10000) {
                appendU16(out, cp);
            } else {
                // Above U+FFFF the character becomes a surrogate pair. For U+1F600, 0xF600 >> 10
                // is 0x3D, giving D83D, and the low ten bits 0x200 give DE00. The low half needs
                // no subtraction, because 0x10000 has none of those ten bits set.
                appendU16(out, 0xD800 + ((cp - 0x10000) >> 10));
                appendU16(out, 0xDC00 + (cp & 0x3FF));
            }
            i += size;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20) {
                    appendU16(out, c);
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
    return true;
}

// Null leaves the member's earlier value in place; it does not clear it.
void assign(std::string& member, const std::shared_ptr<std::string>& value) {
    if (value) member = *value;
}

}  // namespace

void WdcObjectCommitData::touch(int64_t ms) {
    created = ms;
    saved = ms;
    // Milliseconds are dropped from the date only: 1500 gives second 1, while created and saved
    // stay 1500. If the conversion to local time fails, the zeroed buffer makes date empty.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    char buffer[80] = {};
    if (localtime_r(&seconds, &local) != nullptr) {
        std::strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &local);
    }
    date = buffer;
}

void WdcObjectCommitData::addEtag(const StringPtr& etag) {
    if (etag) etags.push_back(*etag);
}

void WdcObjectCommitData::setUri(const StringPtr& value) {
    if (value) uri = withoutUserInfo(*value);
}
void WdcObjectCommitData::setUploadId(const StringPtr& value) { assign(uploadId, value); }
void WdcObjectCommitData::setBucket(const StringPtr& value) { assign(bucket, value); }
void WdcObjectCommitData::setDestinationKey(const StringPtr& value) { assign(destinationKey, value); }
void WdcObjectCommitData::setChecksum(const StringPtr& value) { assign(checksum, value); }

std::string WdcObjectCommitData::withoutUserInfo(std::string_view uri) {
    const size_t scheme = uri.find("://");
    if (scheme == std::string_view::npos) return std::string(uri);
    const size_t start = scheme + 3;
    // The authority stops at the first of these characters or at the end of the text, so an '@' in
    // the path or query is never taken for the user-info separator.
    const size_t end = std::min(uri.find_first_of("/?#", start), uri.size());
    const size_t at = uri.substr(start, end - start).rfind('@');
    if (at == std::string_view::npos) return std::string(uri);
    return std::string(uri.substr(0, start)) + std::string(uri.substr(start + at + 1));
}

std::expected<std::string, std::string> WdcObjectCommitData::toJson() const {
    std::string out = "{";
    bool ok = true;
    const auto key = [&](const char* name) {
        // Only the opening brace is in out before the first key, so the size alone tells whether a
        // comma is needed.
        if (out.size() > 1) out += ',';
        out += '"';
        out += name;
        out += "\":";
    };
    const auto integer = [&](const char* name, int64_t value) {
        key(name);
        out += std::to_string(value);
    };
    const auto string = [&](const char* name, const std::string& value) {
        key(name);
        // ok stays false after the first bad string and the short circuit skips later ones. The
        // text is malformed from then on, which is harmless because it is dropped at the end.
        ok = ok && appendString(out, value);
    };
    integer("VERSION", VERSION);
    integer("serialVersionUID", serialVersionUID);
    integer("version", version);
    string("filename", filename);
    string("uri", uri);
    string("uploadId", uploadId);
    string("bucket", bucket);
    string("destinationKey", destinationKey);
    integer("created", created);
    integer("saved", saved);
    string("date", date);
    string("jobId", jobId);
    string("taskId", taskId);
    string("text", text);
    key("etags");
    out += '[';
    for (auto it = etags.begin(); it != etags.end(); ++it) {
        if (it != etags.begin()) out += ',';
        ok = ok && appendString(out, *it);
    }
    out += ']';
    string("checksum", checksum);
    key("extraData");
    out += '{';
    // std::map iterates in key order, so equal contents give equal text whatever the order of
    // insertion.
    for (auto it = extraData.begin(); it != extraData.end(); ++it) {
        if (it != extraData.begin()) out += ',';
        ok = ok && appendString(out, it->first);
        out += ':';
        ok = ok && appendString(out, it->second);
    }
    out += '}';
    integer("length", length);
    out += '}';
    if (!ok) return std::unexpected(std::string("illegal unicode character"));
    return out;
}
