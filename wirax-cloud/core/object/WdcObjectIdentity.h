#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class WdcHeadObjectInnerResponse;
class WdcStoreHandleCtx;
class WdoHttpRequest;
class WdoHttpResponse;

// The one rule for "is the object a store holds this one": a copy whose answer was lost, a
// put-back's or a conditional write's own bytes. Every such decision goes through here, so
// that no caller weighs the evidence differently. Stateless; any thread.
//
// Lengths that differ mean another object. Where both sides carry a plain MD5 ETag (32 hex
// digits, not a multipart "<hex>-<n>"), the ETags decide, whatever the CRC-64: CRC-64 is
// linear, and bytes of the same length and CRC-64 are easy to make. CRC-64 decides only
// where no ETag can be compared. Where neither can, nothing is shown.
enum class WdcObjectIdentity { Same, Other, NotShown };

// What is known of an object: its length, ETag (quotes stripped) and CRC-64 as decimal text.
// An absent or empty ETag or CRC-64 is unknown.
struct WdcObjectPrint {
    int64_t size = -1;
    std::shared_ptr<std::string> etag;
    std::shared_ptr<std::string> crc64;
};

// True for 32 hex digits (either case), the ETag a store gives an object stored whole.
bool wdcIsPlainMd5Etag(const std::shared_ptr<std::string>& etag);

// The print of bytes this process sent: their length, MD5 in lower-case hex and CRC-64.
WdcObjectPrint wdcPrintOfBytes(std::string_view bytes);

// The print a HEAD answer gives.
WdcObjectPrint wdcPrintOfHead(const WdcHeadObjectInnerResponse& head);

// Whether `found` is shown to be `expected`.
WdcObjectIdentity wdcCompareObjects(const WdcObjectPrint& expected, const WdcObjectPrint& found);

// Whether a request went out more than once at any layer: a retry of the retry layer, or a
// transport's own resend after an answer that never came. A refusal of such a request may
// answer what an earlier send stored.
bool wdcWentOutAgain(const WdoHttpRequest& request, const WdoHttpResponse& response);

// What a failed write tells of the key it wrote. Only a 4xx at the request's only send is a
// refusal the store made of this very request; anything else may have stored it.
enum class WdcWriteRefusal {
    // Refused at its only send for another reason: the store took nothing of it.
    NothingStored,
    // Refused at its only send because the key was present (Kvy FileAlreadyExists, S3
    // PreconditionFailed): the key holds another writer's object.
    KeyTaken,
    // The key was present when a resend arrived: the object may be an earlier send's.
    TakenWhenSentAgain,
    // No answer, a server error, or another refusal after a resend: the key must be read to
    // know whether it holds this write.
    Unclear,
};

// True for the store's refusal of a write onto a present key, at any send.
bool wdcRefusedAsPresent(WdcStoreHandleCtx& ctx);

WdcWriteRefusal wdcReadRefusal(WdcStoreHandleCtx& ctx, bool wentOutAgain);
