#include "wirax-cloud/core/object/WdcObjectIdentity.h"

#include <algorithm>
#include <cctype>

#include "wirax-base/core/WcomCrc64.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"
#include "wirax-store/core/http/WdoHttpRequest.h"
#include "wirax-store/core/http/WdoHttpResponse.h"

namespace {

bool known(const std::shared_ptr<std::string>& text) { return text && !text->empty(); }

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

bool wdcIsPlainMd5Etag(const std::shared_ptr<std::string>& etag) {
    return etag && etag->size() == 32 &&
           std::all_of(etag->begin(), etag->end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

WdcObjectPrint wdcPrintOfBytes(std::string_view bytes) {
    WdcObjectPrint print;
    print.size = static_cast<int64_t>(bytes.size());
    const auto digest = WdcUtils::digest(WdcUtils::Digest::MD5, bytes);
    if (digest && digest->size() == 16) print.etag = WdcUtils::toHex(*digest, false);
    print.crc64 = std::make_shared<std::string>(std::to_string(WcomCrc64::CalcCrc(0, bytes.data(), bytes.size())));
    return print;
}

WdcObjectPrint wdcPrintOfHead(const WdcHeadObjectInnerResponse& head) {
    return WdcObjectPrint{head.getSize(), head.getEtag(), head.getChecksumCrc64()};
}

WdcObjectIdentity wdcCompareObjects(const WdcObjectPrint& expected, const WdcObjectPrint& found) {
    if (expected.size < 0 || found.size < 0) return WdcObjectIdentity::NotShown;
    if (expected.size != found.size) return WdcObjectIdentity::Other;
    if (wdcIsPlainMd5Etag(expected.etag) && wdcIsPlainMd5Etag(found.etag)) {
        return equalIgnoringCase(*expected.etag, *found.etag) ? WdcObjectIdentity::Same : WdcObjectIdentity::Other;
    }
    if (known(expected.crc64) && known(found.crc64)) {
        return *expected.crc64 == *found.crc64 ? WdcObjectIdentity::Same : WdcObjectIdentity::Other;
    }
    return WdcObjectIdentity::NotShown;
}

bool wdcWentOutAgain(const WdoHttpRequest& request, const WdoHttpResponse& response) {
    return response.getRetryCnt() > 0 || request.isAnswerLost();
}

bool wdcRefusedAsPresent(WdcStoreHandleCtx& ctx) {
    const auto status = ctx.getObjectStatus();
    return status && status->errorCode &&
           (*status->errorCode == "FileAlreadyExists" || *status->errorCode == "PreconditionFailed");
}

WdcWriteRefusal wdcReadRefusal(WdcStoreHandleCtx& ctx, bool wentOutAgain) {
    const auto status = ctx.getObjectStatus();
    if (!status || status->httpStatus < 400 || status->httpStatus >= 500) return WdcWriteRefusal::Unclear;
    const bool taken = wdcRefusedAsPresent(ctx);
    if (wentOutAgain) return taken ? WdcWriteRefusal::TakenWhenSentAgain : WdcWriteRefusal::Unclear;
    return taken ? WdcWriteRefusal::KeyTaken : WdcWriteRefusal::NothingStored;
}
