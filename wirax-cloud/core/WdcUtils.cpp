#include "wirax-cloud/core/WdcUtils.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "wfs-common-nextarch/core/util/WfsDigest.h"
#include "wfs-common-nextarch/core/util/WfsObjUtils.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/text/WcomPercentCoding.h"
#include "wirax-cloud/core/WdcEndpointNames.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {

constexpr size_t kUtilsReadChunk = 1024 * 1024;

WfsDigest::Kind utilsKind(WdcUtils::Digest kind) {
    return kind == WdcUtils::Digest::MD5 ? WfsDigest::Kind::MD5 : WfsDigest::Kind::SHA256;
}

using UtilsMdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

bool utilsEmpty(const WdcUtils::StringPtr& text) { return !text || text->empty(); }

// The endpoint tests run for every URL resolved: the names are compared where they are,
// never copied into strings first. A suffix needs a character before it.
bool utilsEndsWith(const std::string& text, std::string_view suffix) {
    return text.size() > suffix.size() && std::string_view(text).substr(text.size() - suffix.size()) == suffix;
}

bool utilsContains(const std::string& text, std::string_view part) {
    return std::string_view(text).find(part) != std::string_view::npos;
}

// Opens a body file for reading: only a regular file is read, so a FIFO or a device never
// blocks or feeds endless data into a digest. -1 when it is anything else.
int utilsOpenRegular(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        LOG(WARNING) << "Failed to open " << path << ", errno " << err;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        LOG(WARNING) << "Failed to open " << path << ": not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

WdcUtils::StringPtr WdcUtils::md5(const unsigned char* bytes, size_t count) {
    return digest(Digest::MD5, std::string_view(reinterpret_cast<const char*>(bytes), count));
}

bool WdcUtils::isReadableFileRange(const StringPtr& path, int64_t length, uint64_t offset) {
    if (!path || path->empty() || length < 0) return false;
    const int fd = utilsOpenRegular(*path);
    if (fd < 0) return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= offset &&
                    static_cast<uint64_t>(st.st_size) - offset >= static_cast<uint64_t>(length);
    ::close(fd);
    return ok;
}

WdcUtils::StringPtr WdcUtils::digest(Digest kind, std::string_view bytes) {
    return std::make_shared<std::string>(WfsDigest::digest(utilsKind(kind), bytes));
}

WdcUtils::StringPtr WdcUtils::digestFile(Digest kind, const char* label, const StringPtr& path, int64_t length,
                                         uint64_t offset) {
    UtilsMdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = ctx && EVP_DigestInit_ex2(ctx.get(), WfsDigest::algorithm(utilsKind(kind)), nullptr) == 1;
    const int fd = path ? utilsOpenRegular(*path) : -1;
    if (fd < 0) {
        LOG(WARNING) << label << " cannot find file on local disk";
        return std::make_shared<std::string>();
    }
    std::vector<char> buffer(kUtilsReadChunk);
    int64_t remaining = length;
    uint64_t position = offset;
    int64_t readTotal = 0;
    while (ok && remaining > 0) {
        const size_t chunk =
            remaining < static_cast<int64_t>(kUtilsReadChunk) ? static_cast<size_t>(remaining) : kUtilsReadChunk;
        const ssize_t got = ::pread(fd, buffer.data(), chunk, static_cast<off_t>(position));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            const int err = errno;
            if (got < 0) LOG(WARNING) << "Failed to pread from " << fd << ", errno " << err;
            break;
        }
        ok = EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(got)) == 1;
        remaining -= got;
        position += static_cast<uint64_t>(got);
        readTotal += got;
    }
    if (remaining > 0) {
        LOG(WARNING) << label << " reach end of file, readed: " << readTotal << " , excepted: " << length;
        ::close(fd);
        return std::make_shared<std::string>();
    }
    ::close(fd);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), out, &size) != 1) {
        return std::make_shared<std::string>();
    }
    return std::make_shared<std::string>(reinterpret_cast<const char*>(out), size);
}

WdcUtils::StringPtr WdcUtils::hmac(bool sha256, std::string_view data, std::string_view key) {
    return std::make_shared<std::string>(
        WfsDigest::hmac(sha256 ? WfsDigest::Kind::SHA256 : WfsDigest::Kind::SHA1, data, key));
}

std::string WdcUtils::base64(std::string_view bytes) {
    std::string out(static_cast<size_t>(WfsObjUtils::base64EncodeMaxLength(static_cast<int>(bytes.size()))), '\0');
    const int written = WfsObjUtils::base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                  static_cast<int>(bytes.size()), out.data());
    out.resize(static_cast<size_t>(written));
    return out;
}

WdcUtils::StringPtr WdcUtils::toHex(std::string_view bytes, bool upper) {
    static constexpr char kUpper[] = "0123456789ABCDEF";
    static constexpr char kLower[] = "0123456789abcdef";
    const char* digits = upper ? kUpper : kLower;
    auto out = std::make_shared<std::string>(bytes.size() * 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        (*out)[2 * i] = digits[c >> 4];
        (*out)[2 * i + 1] = digits[c & 0x0F];
    }
    return out;
}

int WdcUtils::urlDecode(const char* input, char* output) {
    if (input == nullptr || *input == '\0') {
        if (output != nullptr) *output = '\0';
        return 0;
    }
    std::string decoded;
    const bool ok = WcomPercentCoding::decode(input, decoded);
    std::memcpy(output, decoded.data(), decoded.size());
    output[decoded.size()] = '\0';
    return ok ? static_cast<int>(decoded.size()) : -1;
}

int WdcUtils::urlDecode(const StringPtr& input, StringPtr& output) {
    const std::string text = input ? std::string(input->c_str()) : std::string();
    std::string buffer(text.size() + 1, '\0');
    const int count = urlDecode(text.c_str(), buffer.data());
    if (count < 0) return -1;
    buffer.resize(static_cast<size_t>(count));
    output = std::make_shared<std::string>(std::move(buffer));
    return 0;
}

bool WdcUtils::isGoogleEndpoint(const StringPtr& endpoint) {
    return !utilsEmpty(endpoint) && utilsEndsWith(*endpoint, WdcEndpointNames::kGoogle);
}

bool WdcUtils::isTavlonKvyEndpoint(const StringPtr& endpoint) {
    return !utilsEmpty(endpoint) && (utilsEndsWith(*endpoint, WdcEndpointNames::kKvyPublicDomain) ||
                                     utilsContains(*endpoint, WdcEndpointNames::kKvyInternalDomain));
}

bool WdcUtils::isTencentCosEndpoint(const StringPtr& endpoint) {
    return !utilsEmpty(endpoint) && utilsEndsWith(*endpoint, WdcEndpointNames::kCosDomain);
}

bool WdcUtils::isHuaweiObsEndpoint(const StringPtr& endpoint) {
    return !utilsEmpty(endpoint) && utilsEndsWith(*endpoint, WdcEndpointNames::kObsDomain);
}

bool WdcUtils::isAmazonEndpoint(const StringPtr& endpoint) {
    return !utilsEmpty(endpoint) && utilsEndsWith(*endpoint, WdcEndpointNames::kS3Domain);
}

WdcUtils::StringPtr WdcUtils::getHeaderStr(const HeaderMap& headers, const std::string& name,
                                           const StringPtr& defaultValue) {
    auto it = headers.find(name);
    if (it == headers.end()) return defaultValue;
    const auto& value = it->second;
    if (value && value->size() > 2 && value->front() == '"' && value->back() == '"') {
        return std::make_shared<std::string>(value->substr(1, value->size() - 2));
    }
    return value ? value : std::make_shared<std::string>();
}

int64_t WdcUtils::getHeaderInt64(const HeaderMap& headers, const std::string& name) {
    return WfsObjUtils::getHeaderInt64(headers, name);
}

bool WdcUtils::getHeaderBool(const HeaderMap& headers, const std::string& name) {
    auto it = headers.find(name);
    return it != headers.end() && it->second && *it->second == "true";
}

int64_t WdcUtils::getHeaderTimeStamp(const HeaderMap& headers, const std::string& name) {
    auto it = headers.find(name);
    if (it == headers.end() || !it->second) return 0;
    return convertGMTtoTimeStamp(*it->second, *KVY_HEAD_MTIME_FORMAT) * 1000;
}

int64_t WdcUtils::convertGMTtoTimeStamp(const std::string& text, const std::string& format) {
    return WfsObjUtils::convertGMTtoTimeStamp(text, format);
}

WdcUtils::StringPtr WdcUtils::getGmtStrTime() { return WfsObjUtils::getGmtStrTime(0); }

int WdcUtils::kvyConvert2RestoreStatus(int state) { return state == 1 || state == 2 ? state : 0; }

int WdcUtils::getStorageClass(const StringPtr& name) {
    if (utilsEmpty(name)) return -1;
    const StringPtr ranks[] = {STORAGE_CLASS_STANDARD, STORAGE_CLASS_IA, STORAGE_CLASS_ARCHIVE,
                               STORAGE_CLASS_COLD_ARCHIVE, STORAGE_CLASS_DEEP_COLD_ARCHIVE};
    for (int rank = 0; rank < 5; ++rank) {
        if (*ranks[rank] == *name) return rank;
    }
    return -1;
}

std::string WdcUtils::escapeControl(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}
