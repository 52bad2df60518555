#include "wirax-cloud/core/signer/WdcSignerUtil.h"

#include <algorithm>
#include <cctype>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/signer/WdcSigningContext.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"

std::string WdcSignerUtil::lower(const std::string& name) {
    std::string out = name;
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string WdcSignerUtil::accessKeyId(const WdcObjectHttpRequest& request) {
    auto credentials = request.getAuthCredentials();
    return credentials && credentials->accessKeyId ? *credentials->accessKeyId : std::string();
}

std::string WdcSignerUtil::accessKeySecret(const WdcObjectHttpRequest& request) {
    auto credentials = request.getAuthCredentials();
    return credentials && credentials->accessKeySecret ? *credentials->accessKeySecret : std::string();
}

std::string WdcSignerUtil::loggable(const WdcObjectHttpRequest& request, const std::string& stringToSign) {
    auto credentials = request.getAuthCredentials();
    if (!credentials || !credentials->securityToken || credentials->securityToken->empty()) return stringToSign;
    const std::string& token = *credentials->securityToken;
    const std::string masked = WdcSigningContext::maskToken(token);
    std::string out = stringToSign;
    for (size_t at = out.find(token); at != std::string::npos; at = out.find(token, at + masked.size())) {
        out.replace(at, token.size(), masked);
    }
    return out;
}

std::shared_ptr<std::string> WdcSignerUtil::trimHeader(WdoHttpRequest& request, const std::string& name,
                                                       const std::shared_ptr<std::string>& value) {
    if (!value) return std::make_shared<std::string>();
    const std::string& text = *value;
    size_t begin = 0;
    while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    size_t end = text.size();
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    if (begin == 0 && end == text.size()) return value;
    auto trimmed = std::make_shared<std::string>(text.substr(begin, end - begin));
    request.getHeaders()[name] = trimmed;
    return trimmed;
}
