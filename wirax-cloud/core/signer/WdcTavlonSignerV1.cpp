#include "wirax-cloud/core/signer/WdcTavlonSignerV1.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "wfs-common-nextarch/core/util/WfsDigest.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/signer/WdcSignerUtil.h"
#include "wirax-cloud/core/signer/WdcSigningContext.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"
#include "wirax-store/core/http/WdoHttpTransportUtil.h"

WdcTavlonSignerV1::StringPtr WdcTavlonSignerV1::getCanonicalHeaderStr(const RequestPtr& request) {
    auto out = std::make_shared<std::string>();
    WdcSignerUtil::appendKvyV1Headers(*out, request->getHeaders());
    return out;
}

void WdcTavlonSignerV1::setAuthorizeHeader(const RequestPtr& request, const StringPtr& subResources) {
    auto toSign = std::make_shared<std::string>();
    toSign->reserve(256);
    toSign->append(WdoHttpTransportUtil::methodName(request->getMethod())).push_back('\n');
    WdcSignerUtil::appendKvyV1Fields(*toSign, request->getHeaders());
    const auto& bucket = request->getBucket();
    if (!bucket || bucket->empty()) LOG(ERROR) << "bucket is empty";
    toSign->append("/");
    if (bucket) toSign->append(*bucket);
    toSign->append("/");
    const auto& key = request->getObject();
    if (key && !key->empty()) toSign->append(*key);
    if (subResources && !subResources->empty()) toSign->append(*subResources);

    VLOG(99) << "Signed Str " << WdcSignerUtil::loggable(*request, *toSign);
    // Written straight into the text the header keeps.
    auto authorization = std::make_shared<std::string>();
    WdcSignerUtil::appendHmacSha1Authorization(*authorization, "KVY", request->getAuthCredentials(), *toSign);
    request->getSigningContext()->stringToSign = std::move(toSign);
    WdcSignerUtil::putHeader(*request, *KVY_AUTHORIZATION, std::move(authorization));
}
