#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class WdcGetFileStatusInnerResponse;
class WdcHeadObjectInnerResponse;
class WdcStoreHandleCtx;
class WdcObjectHttpRequest;

// The one rule for "is the object a store holds this one": a copy whose answer was lost, a
// put-back's or a conditional write's own bytes. Every such decision goes through here, so
// that no caller weighs the evidence differently. Stateless; any thread.
//
// Lengths that differ mean another object. Where both sides carry a plain MD5 ETag (32 hex
// digits, not a multipart "<hex>-<n>"), the ETags decide, whatever the CRC-64: CRC-64 is
// linear, and bytes of the same length and CRC-64 are easy to make. Bytes this process
// stored whole (one put, one append, a copy that makes no part copies) are never stored in
// parts, so an object whose ETag has the multipart form is another object. CRC-64 decides
// only where neither the ETags nor their forms can tell. Where nothing can, nothing is shown.
enum class WdcObjectIdentity { Same, Other, NotShown };

// What is known of an object: its length (-1 when unknown), ETag (quotes stripped) and
// CRC-64 as decimal text, and whether the object was stored whole by this process. An
// absent or empty ETag or CRC-64 is unknown.
struct WdcObjectPrint {
    int64_t size = -1;
    std::shared_ptr<std::string> etag;
    std::shared_ptr<std::string> crc64;
    // The bytes went out in one request that stores no parts: the object cannot carry a
    // multipart ETag.
    bool storedWhole = false;
};

// True for 32 hex digits (either case), the ETag a store gives an object stored whole.
bool wdcIsPlainMd5Etag(const std::shared_ptr<std::string>& etag);

// True for the ETag of an object stored in parts: hex digits, '-' and the decimal number of
// parts.
bool wdcIsMultipartEtag(const std::shared_ptr<std::string>& etag);

// The print of bytes this process sent in one put or append: their length, MD5 in
// lower-case hex and CRC-64, stored whole.
WdcObjectPrint wdcPrintOfBytes(std::string_view bytes);

// The print a HEAD answer gives: a length the answer did not carry is unknown, and so is an
// absent or empty ETag or CRC-64.
WdcObjectPrint wdcPrintOfHead(const WdcHeadObjectInnerResponse& head);

// The print a file's status gives (the HEAD that found it), with the same unknowns.
WdcObjectPrint wdcPrintOfStatus(const WdcGetFileStatusInnerResponse& status);

// Whether `found` is shown to be `expected`.
WdcObjectIdentity wdcCompareObjects(const WdcObjectPrint& expected, const WdcObjectPrint& found);

// Whether an earlier send of the request may have been stored, at any layer: a resend of
// the retry layer after a server error or a lost or cut answer, or a transport's own resend
// after an answer that never came. A resend after a received refusal (4xx) is not one: that
// send stored nothing. A refusal of a request that may have been stored before may answer
// what the earlier send stored.
bool wdcMayHaveStoredBefore(const WdcObjectHttpRequest& request);

// What a failed write tells of the key it wrote. A 4xx with no earlier send that may have
// been stored is a refusal the store made of this very request; anything else may have
// stored it.
enum class WdcWriteRefusal {
    // Refused, no earlier send may have been stored, for another reason: the store took
    // nothing of it.
    NothingStored,
    // Refused, no earlier send may have been stored, because the key was present (Kvy
    // FileAlreadyExists, S3 PreconditionFailed): the key holds another writer's object.
    KeyTaken,
    // The key was present when a resend arrived after a send that may have been stored:
    // the object may be that send's.
    TakenWhenSentAgain,
    // No answer, a server error, or another refusal after a send that may have been
    // stored: the key must be read to know whether it holds this write.
    Unclear,
};

// True for the store's refusal of a write onto a present key, at any send.
bool wdcRefusedAsPresent(WdcStoreHandleCtx& ctx);

WdcWriteRefusal wdcReadRefusal(WdcStoreHandleCtx& ctx, bool storedBefore);
