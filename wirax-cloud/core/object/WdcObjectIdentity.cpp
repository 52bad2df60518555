/*
 * Decides whether an object found in a store is the one expected, and what a failed write says
 * about its key. Sent bytes, a HEAD answer or a file status are each reduced to a print, and two
 * prints are compared from the strongest evidence to the weakest. The refusal functions read the
 * status held by the handle context together with whether an earlier send may have been stored.
 * Nothing is kept between calls.
 */
#include "wirax-cloud/core/object/WdcObjectIdentity.h"

#include <algorithm>
#include <cctype>

#include "wirax-base/core/WcomAnswerCheck.h"
#include "wirax-base/core/WcomCrc64.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerResponse.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"

namespace {

bool known(const std::shared_ptr<std::string>& text) { return wcomAnswerKnows(text); }

// The size test comes first because std::equal reads as many characters from b as a has. The
// characters are taken as unsigned char since std::tolower is undefined for negative values.
bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

// Quotes count as characters here: a quoted MD5 has 34 and is not recognised, so the ETag must
// arrive unquoted.
bool wdcIsPlainMd5Etag(const std::shared_ptr<std::string>& etag) {
    return etag && etag->size() == 32 &&
           std::all_of(etag->begin(), etag->end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

bool wdcIsMultipartEtag(const std::shared_ptr<std::string>& etag) {
    if (!etag) return false;
    const auto dash = etag->find('-');
    // Both sides of the first dash must hold something: "-2" and "ab-" fail here. A second dash,
    // as in "ab-1-2", falls into the part count and fails the digit test below.
    if (dash == 0 || dash == std::string::npos || dash + 1 == etag->size()) return false;
    const auto hex = std::string_view(*etag).substr(0, dash);
    const auto parts = std::string_view(*etag).substr(dash + 1);
    return std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c) != 0; }) &&
           std::all_of(parts.begin(), parts.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

WdcObjectPrint wdcPrintOfBytes(std::string_view bytes) {
    WdcObjectPrint print;
    print.size = static_cast<int64_t>(bytes.size());
    const auto digest = WdcUtils::digest(WdcUtils::Digest::MD5, bytes);
    // Without a 16-byte digest the ETag stays null, and a comparison then rests on the CRC-64.
    if (digest && digest->size() == 16) print.etag = WdcUtils::toHex(*digest, false);
    print.crc64 = std::make_shared<std::string>(std::to_string(WcomCrc64::CalcCrc(0, bytes.data(), bytes.size())));
    print.storedWhole = true;
    return print;
}

WdcObjectPrint wdcPrintOfHead(const WdcHeadObjectInnerResponse& head) {
    // storedWhole is not given and so stays false: an answer alone does not tell how the object
    // was stored.
    return WdcObjectPrint{head.isSizeKnown() ? head.getSize() : -1, known(head.getEtag()) ? head.getEtag() : nullptr,
                          known(head.getChecksumCrc64()) ? head.getChecksumCrc64() : nullptr};
}

WdcObjectPrint wdcPrintOfStatus(const WdcGetFileStatusInnerResponse& status) {
    return WdcObjectPrint{status.sizeKnown ? status.getSize() : -1,
                          known(status.getEtag()) ? status.getEtag() : nullptr,
                          known(status.identityCrc64) ? status.identityCrc64 : nullptr};
}

WdcObjectIdentity wdcCompareObjects(const WdcObjectPrint& expected, const WdcObjectPrint& found) {
    // The form alone tells: bytes stored whole never carry the ETag of an object stored in parts.
    if ((expected.storedWhole && wdcIsMultipartEtag(found.etag)) ||
        (found.storedWhole && wdcIsMultipartEtag(expected.etag))) {
        return WdcObjectIdentity::Other;
    }
    // An unknown length ends the comparison even when the ETags are equal.
    if (expected.size < 0 || found.size < 0) return WdcObjectIdentity::NotShown;
    if (expected.size != found.size) return WdcObjectIdentity::Other;
    // One plain ETag is not enough: against a multipart or absent one the CRC-64 decides.
    if (wdcIsPlainMd5Etag(expected.etag) && wdcIsPlainMd5Etag(found.etag)) {
        return equalIgnoringCase(*expected.etag, *found.etag) ? WdcObjectIdentity::Same : WdcObjectIdentity::Other;
    }
    switch (wcomCompareCrc64(expected.crc64, found.crc64)) {
        case WcomCheck::Pass:
            return WdcObjectIdentity::Same;
        case WcomCheck::Fail:
            return WdcObjectIdentity::Other;
        case WcomCheck::Unknown:
            break;
    }
    return WdcObjectIdentity::NotShown;
}

bool wdcMayHaveStoredBefore(const WdcObjectHttpRequest& request) { return request.mayHaveStoredBefore(); }

bool wdcRefusedAsPresent(WdcStoreHandleCtx& ctx) {
    const auto status = ctx.getObjectStatus();
    return status && status->errorCode &&
           (*status->errorCode == "FileAlreadyExists" || *status->errorCode == "PreconditionFailed");
}

WdcWriteRefusal wdcReadRefusal(WdcStoreHandleCtx& ctx, bool storedBefore) {
    const auto status = ctx.getObjectStatus();
    // A code such as 6404 gives HTTP status 404 and passes; a status of 0, where no HTTP status
    // was derived, or a 503 is Unclear.
    if (!status || status->httpStatus < 400 || status->httpStatus >= 500) return WdcWriteRefusal::Unclear;
    const bool taken = wdcRefusedAsPresent(ctx);
    if (storedBefore) return taken ? WdcWriteRefusal::TakenWhenSentAgain : WdcWriteRefusal::Unclear;
    return taken ? WdcWriteRefusal::KeyTaken : WdcWriteRefusal::NothingStored;
}
