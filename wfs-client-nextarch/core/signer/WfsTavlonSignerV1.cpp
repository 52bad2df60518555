#include "wfs-client-nextarch/core/signer/WfsTavlonSignerV1.h"

#include <map>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wfs-client-nextarch/core/http/WfsHttpUtils.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"

namespace {

const char* const kV1TokenHeader = "x-kvy-security-token";

// The string to sign with the token's value left out, for the verbose log.
std::string v1Loggable(const std::string& toSign) {
    std::string shown;
    size_t start = 0;
    while (start <= toSign.size()) {
        size_t end = toSign.find('\n', start);
        std::string line = toSign.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.rfind(std::string(kV1TokenHeader) + ":", 0) == 0) line = std::string(kV1TokenHeader) + ":";
        shown += line;
        if (end == std::string::npos) break;
        shown += '\n';
        start = end + 1;
    }
    return shown;
}

}  // namespace

const char* WfsTavlonSignerV1::verbOf(int method) {
    static const char* const kVerbs[] = {"GET", "HEAD", "PUT", "POST", "DELETE"};
    return method >= 0 && method <= 4 ? kVerbs[method] : "UNKNOWN";
}

std::shared_ptr<std::string> WfsTavlonSignerV1::getCanonicalHeaderStr(const std::shared_ptr<WfsHttpRequest>& request) {
    std::map<std::string, std::string> taken;
    for (const auto& [name, value] : request->getHeaders()) {
        if (name.rfind("x-kvy-", 0) == 0) taken.emplace(name, value ? *value : std::string());
    }
    auto result = std::make_shared<std::string>();
    for (const auto& [name, value] : taken) {
        result->append(name).append(":").append(value).append("\n");
    }
    return result;
}

void WfsTavlonSignerV1::setAuthorizeHeader(const std::shared_ptr<WfsHttpRequest>& request,
                                           const std::shared_ptr<std::string>& subResources) {
    auto dateName = std::make_shared<std::string>("Date");
    request->setHeader(dateName, WfsHttpUtils::getGmtStrTime());
    std::string toSign = std::string(verbOf(static_cast<int>(request->getMethod()))) + "\n";
    for (const char* name : {"Content-MD5", "Content-Type", "Date"}) {
        auto it = request->getHeaders().find(name);
        if (it != request->getHeaders().end() && it->second) toSign += *it->second;
        toSign += "\n";
    }
    toSign += *getCanonicalHeaderStr(request);
    auto bucket = request->getBucket();
    if (!bucket || bucket->empty()) LOG(ERROR) << "bucket is empty";
    toSign += "/" + (bucket ? *bucket : std::string()) + "/";
    if (subResources && !subResources->empty()) toSign += *subResources;
    if (VLOG_IS_ON(99)) LOG(INFO) << "Signed Str " << v1Loggable(toSign);

    auto credentials = request->getAuthCredentials();
    auto id = credentials && credentials->accessKeyId ? credentials->accessKeyId : std::make_shared<std::string>();
    auto secret =
        credentials && credentials->accessKeySecret ? credentials->accessKeySecret : std::make_shared<std::string>();
    auto signature = WfsHttpUtils::HMAC_SHA1(std::make_shared<std::string>(toSign), secret);
    request->setHeader(std::make_shared<std::string>("Authorization"),
                       std::make_shared<std::string>("KVY " + *id + ":" + *signature));
}
