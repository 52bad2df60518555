#include "wirax-cloud/core/signer/WdcAwsSignerV2.h"

#include <map>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/WdcS3Utils.h"
#include "wirax-cloud/core/signer/WdcSignerUtil.h"
#include "wirax-cloud/core/signer/WdcSigningContext.h"
#include "wirax-store/core/http/WdoHttpTransportUtil.h"

WdcAwsSignerV2::StringPtr WdcAwsSignerV2::getCanonicalHeader(const RequestPtr& request) {
    // Of two names that differ only in letter case, the one that sorts first is kept.
    std::map<std::string, std::string> selected;
    std::map<std::string, std::string> exactNames;
    for (const auto& [name, value] : request->getHeaders()) {
        const std::string lower = WdcSignerUtil::lower(name);
        if (lower.compare(0, 6, "x-amz-") != 0) continue;
        auto known = exactNames.find(lower);
        if (known == exactNames.end() || name < known->second) {
            exactNames[lower] = name;
            selected[lower] = value ? *value : std::string();
        }
    }
    auto out = std::make_shared<std::string>();
    for (const auto& [name, value] : selected) {
        out->append(name).append(":").append(value).append("\n");
    }
    return out;
}

void WdcAwsSignerV2::setAuthorizeHeader(const RequestPtr& request, const StringPtr& subResources) {
    auto headerOf = [&request](const StringPtr& name) {
        auto it = request->getHeaders().find(*name);
        return it != request->getHeaders().end() && it->second ? *it->second : std::string();
    };
    auto toSign = std::make_shared<std::string>(WdoHttpTransportUtil::methodName(request->getMethod()));
    toSign->append("\n").append(headerOf(S3_CONTENT_MD5)).append("\n");
    toSign->append(headerOf(S3_CONTENT_TYPE)).append("\n");
    // A request that carries x-amz-date is dated by it: the Date line stays empty, as the
    // scheme prescribes, and x-amz-date is signed with the other x-amz- headers.
    bool amzDated = false;
    for (const auto& entry : request->getHeaders()) {
        if (WdcSignerUtil::lower(entry.first) == "x-amz-date") amzDated = true;
    }
    toSign->append(amzDated ? std::string() : headerOf(S3_DATE_V2)).append("\n");
    toSign->append(*getCanonicalHeader(request));
    auto bucket = request->getBucket();
    if (!bucket || bucket->empty()) LOG(ERROR) << "bucket is empty";
    toSign->append("/").append(bucket ? *bucket : std::string()).append("/");
    if (auto key = request->getObject()) toSign->append(*key);
    if (subResources && !subResources->empty()) toSign->append(*subResources);

    request->getSigningContext()->stringToSign = toSign;
    if (VLOG_IS_ON(3)) {
        LOG(INFO) << "Signed Str " << WdcSignerUtil::loggable(*request, *toSign);
    }
    auto signature =
        WdcS3Utils::HMAC_SHA1(toSign, std::make_shared<std::string>(WdcSignerUtil::accessKeySecret(*request)));
    request->setHeader(S3_AUTHORIZATION,
                       std::make_shared<std::string>("AWS " + WdcSignerUtil::accessKeyId(*request) + ":" + *signature));
}
