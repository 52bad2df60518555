#include "wirax-cloud/core/WdcUtils.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "wfs-common-nextarch/core/util/WfsObjUtils.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcEndpointNames.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {

constexpr size_t kUtilsReadChunk = 1024 * 1024;

// The digest algorithms, fetched once: looking them up by name on every call would cost
// more than hashing a short string.
const EVP_MD* utilsMd(WdcUtils::Digest kind) {
    static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return kind == WdcUtils::Digest::MD5 ? md5 : sha256;
}

// Two HMAC contexts with their digest set, made once; each MAC starts from a copy, so no
// call looks an algorithm up by name.
const EVP_MAC_CTX* utilsHmacTemplate(bool sha256) {
    static const auto make = [](const char* name) {
        EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
        EVP_MAC_free(mac);
        char digestName[8];
        std::strncpy(digestName, name, sizeof(digestName) - 1);
        digestName[sizeof(digestName) - 1] = '\0';
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digestName, 0),
                                     OSSL_PARAM_construct_end()};
        if (ctx && EVP_MAC_CTX_set_params(ctx, params) != 1) {
            EVP_MAC_CTX_free(ctx);
            ctx = nullptr;
        }
        return ctx;
    };
    static EVP_MAC_CTX* const sha1Ctx = make("SHA1");
    static EVP_MAC_CTX* const sha256Ctx = make("SHA256");
    return sha256 ? sha256Ctx : sha1Ctx;
}

using UtilsMdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

bool utilsEmpty(const WdcUtils::StringPtr& text) { return !text || text->empty(); }

// Opens a body file for reading: only a regular file is read, so a FIFO or a device never
// blocks or feeds endless data into a digest. -1 when it is anything else.
int utilsOpenRegular(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        LOG(WARNING) << "Failed to open " << path << ", errno " << errno;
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
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &length, utilsMd(kind), nullptr) != 1) {
        return std::make_shared<std::string>();
    }
    return std::make_shared<std::string>(reinterpret_cast<const char*>(out), length);
}

WdcUtils::StringPtr WdcUtils::digestFile(Digest kind, const char* label, const StringPtr& path, int64_t length,
                                         uint64_t offset) {
    UtilsMdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = ctx && EVP_DigestInit_ex2(ctx.get(), utilsMd(kind), nullptr) == 1;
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
        const size_t chunk = remaining < static_cast<int64_t>(kUtilsReadChunk) ? static_cast<size_t>(remaining)
                                                                                : kUtilsReadChunk;
        const ssize_t got = ::pread(fd, buffer.data(), chunk, static_cast<off_t>(position));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) LOG(WARNING) << "Failed to pread from " << fd << ", errno " << errno;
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
    const EVP_MAC_CTX* prototype = utilsHmacTemplate(sha256);
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(
        prototype ? EVP_MAC_CTX_dup(prototype) : nullptr, EVP_MAC_CTX_free);
    if (!ctx) return std::make_shared<std::string>();
    // An empty key is a valid HMAC key; OpenSSL wants a non-null pointer for it.
    static const unsigned char kNoKey = 0;
    const auto* keyBytes = key.empty() ? &kNoKey : reinterpret_cast<const unsigned char*>(key.data());
    unsigned char out[EVP_MAX_MD_SIZE];
    size_t length = 0;
    if (EVP_MAC_init(ctx.get(), keyBytes, key.size(), nullptr) != 1 ||
        EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1 ||
        EVP_MAC_final(ctx.get(), out, &length, sizeof(out)) != 1) {
        return std::make_shared<std::string>();
    }
    return std::make_shared<std::string>(reinterpret_cast<const char*>(out), length);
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
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    int count = 0;
    for (const char* p = input; *p != '\0'; ++p) {
        if (*p == '%') {
            const int high = p[1] == '\0' ? -1 : hexValue(p[1]);
            const int low = high < 0 || p[2] == '\0' ? -1 : hexValue(p[2]);
            if (high < 0 || low < 0) {
                output[count] = '\0';
                return -1;
            }
            output[count++] = static_cast<char>(high * 16 + low);
            p += 2;
        } else if (*p == '+') {
            output[count++] = ' ';
        } else {
            output[count++] = *p;
        }
    }
    output[count] = '\0';
    return count;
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
    return !utilsEmpty(endpoint) && WdoStrUtil::isEndWith(*endpoint, WdcEndpointNames::kGoogle);
}

bool WdcUtils::isTavlonKvyEndpoint(const StringPtr& endpoint) {
    return !utilsEmpty(endpoint) && (WdoStrUtil::isEndWith(*endpoint, WdcEndpointNames::kKvyPublicDomain) ||
                                     WdoStrUtil::contains(*endpoint, WdcEndpointNames::kKvyInternalDomain));
}

bool WdcUtils::isTencentCosEndpoint(const StringPtr& endpoint) {
    return !utilsEmpty(endpoint) && WdoStrUtil::isEndWith(*endpoint, WdcEndpointNames::kCosDomain);
}

bool WdcUtils::isHuaweiObsEndpoint(const StringPtr& endpoint) {
    return !utilsEmpty(endpoint) && WdoStrUtil::isEndWith(*endpoint, WdcEndpointNames::kObsDomain);
}

bool WdcUtils::isAmazonEndpoint(const StringPtr& endpoint) {
    return !utilsEmpty(endpoint) && WdoStrUtil::isEndWith(*endpoint, WdcEndpointNames::kS3Domain);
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
