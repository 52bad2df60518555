#include "wirax-cloud/core/signer/WdcTavlonSignerV1.h"

#include <map>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/signer/WdcSignerUtil.h"
#include "wirax-cloud/core/signer/WdcSigningContext.h"
#include "wirax-store/core/http/WdoHttpTransportUtil.h"

WdcTavlonSignerV1::StringPtr WdcTavlonSignerV1::getCanonicalHeaderStr(const RequestPtr& request) {
    std::map<std::string, std::string> selected;
    for (const auto& [name, value] : request->getHeaders()) {
        if (name.compare(0, 6, "x-kvy-") == 0) selected[name] = value ? *value : std::string();
    }
    auto out = std::make_shared<std::string>();
    for (const auto& [name, value] : selected) {
        out->append(name).append(":").append(value).append("\n");
    }
    return out;
}

void WdcTavlonSignerV1::setAuthorizeHeader(const RequestPtr& request, const StringPtr& subResources) {
    auto headerOf = [&request](const StringPtr& name) {
        auto it = request->getHeaders().find(*name);
        return it != request->getHeaders().end() && it->second ? *it->second : std::string();
    };
    auto toSign = std::make_shared<std::string>(WdoHttpTransportUtil::methodName(request->getMethod()));
    toSign->append("\n").append(headerOf(KVY_CONTENT_MD5)).append("\n");
    toSign->append(headerOf(KVY_CONTENT_TYPE)).append("\n");
    toSign->append(headerOf(KVY_DATE)).append("\n");
    toSign->append(*getCanonicalHeaderStr(request));
    auto bucket = request->getBucket();
    if (!bucket || bucket->empty()) LOG(ERROR) << "bucket is empty";
    toSign->append("/").append(bucket ? *bucket : std::string()).append("/");
    auto key = request->getObject();
    if (key && !key->empty()) toSign->append(*key);
    if (subResources && !subResources->empty()) toSign->append(*subResources);

    request->getSigningContext()->stringToSign = toSign;
    VLOG(99) << "Signed Str " << WdcSignerUtil::loggable(*request, *toSign);
    auto signature =
        WdcKvyUtils::HMAC_SHA1(toSign, std::make_shared<std::string>(WdcSignerUtil::accessKeySecret(*request)));
    request->setHeader(KVY_AUTHORIZATION,
                       std::make_shared<std::string>("KVY " + WdcSignerUtil::accessKeyId(*request) + ":" + *signature));
}
