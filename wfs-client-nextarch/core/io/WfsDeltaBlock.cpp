/*
 * Serves the slices of a delta file, each from one backend object or as plain zeros.
 * makeDeltaBlock picks the kind for a slice, and for the object kinds init turns the kind's key
 * into a path through objectKey, makeKvyPath and resolve. init sets record_ last, with the
 * object's size, and both reads and copyTo refuse to work without it. The object kinds differ in
 * their key hooks, while the status check, reading and copying are shared in the base class.
 * Blocking reads run the asynchronous one to its end, so each kind has a single read path.
 */
#include "wfs-client-nextarch/core/io/WfsDeltaBlock.h"

#include <cstring>
#include <string_view>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/io/WfsReadSlice.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBackendFileInputStream.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeCopyRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeGetStatusRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeOpenRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

StringPtr textOf(std::string value) { return std::make_shared<std::string>(std::move(value)); }

// The key part as it may appear in a message: control bytes written as \xNN, so a hostile
// answer cannot split a log line.
std::string printable(std::string_view part) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Taking each byte as unsigned matters: a signed char of 0x80 or above would compare below
    // 0x20, and c >> 4 would then index digits with a negative number. Such bytes pass through
    // unchanged, so UTF-8 text stays readable.
    for (unsigned char c : part) {
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            // The high half comes first: a newline, 0x0a, takes digits[0] and digits[10] and is
            // written as \x0a.
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Null when `part` may become (part of) an object key; else the 30004 refusal naming `what`.
std::shared_ptr<WfsStatus> checkKeyPart(const char* what, const StringPtr& part, bool required) {
    // Null and empty count as the same thing. An optional part that is missing passes, which is
    // how a slice without a location is accepted.
    const bool empty = !part || part->empty();
    if (empty) {
        return required ? WfsStatus::InvalidArgument(std::string("Invalid ") + what + " for delta block: empty")
                        : nullptr;
    }
    const std::string& p = *part;
    // front() needs the empty case returned above. The view is given its length of 3 because a
    // plain literal would end at the NUL and leave that byte out of the search.
    bool bad = p.front() == '/' || p.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
    // Walks the segments between slashes. For "a/../b" begin is 0, then 2, where the segment up to
    // the slash at 4 equals ".." and ends the walk. The last segment has no slash after it, so
    // npos is cut to p.size() and begin then passes the end. Only a whole segment counts: "a..b"
    // is accepted.
    for (size_t begin = 0; !bad && begin <= p.size();) {
        const size_t end = std::min(p.find('/', begin), p.size());
        bad = std::string_view(p).substr(begin, end - begin) == "..";
        begin = end + 1;
    }
    if (!bad) return nullptr;
    return WfsStatus::InvalidArgument(std::string("Invalid ") + what + " for delta block: " + printable(p));
}

}  // namespace

// --- the object kinds --------------------------------------------------------------------

WfsDeltaObjectBlock::WfsDeltaObjectBlock(std::shared_ptr<WfsCloudBackendService> service,
                                         std::shared_ptr<WfsHttpOptions> options, StringPtr location, int32_t index)
    : service_(std::move(service)), options_(std::move(options)), location_(std::move(location)), index_(index) {
    // A missing service leaves backend_ null instead of failing here; init reports it as an
    // IOError.
    backend_ = service_ ? service_->getKvyBackend() : nullptr;
}

WfsDeltaObjectBlock::StringPtr WfsDeltaObjectBlock::makeKvyPath(const std::string& key,
                                                                std::shared_ptr<WfsStatus>& refused) const {
    // A kind whose location is already its key must not be placed under it again, or "a/b" would
    // become "a/b/a/b".
    if (!keyUnderLocation()) return resolve(key);
    // The location is optional, so only a malformed one is refused; an empty one falls through to
    // the next line and the key is resolved alone.
    if ((refused = checkKeyPart("location", location_, false))) return nullptr;
    if (!location_ || location_->empty()) return resolve(key);
    // Both "a/b" and "a/b/" place the key "7" at "a/b/7".
    const bool slash = location_->back() == '/';
    return resolve(*location_ + (slash ? "" : "/") + key);
}

std::shared_ptr<WfsStatus> WfsDeltaObjectBlock::init() {
    if (!backend_) return WfsStatus::IOError("Failed to initialize cloud backend service");
    std::shared_ptr<WfsStatus> refused;
    // Both steps share one convention: a null result means refused holds the status to return.
    auto key = objectKey(refused);
    if (!key) return refused;
    auto path = makeKvyPath(*key, refused);
    if (!path) return refused;
    // Set before the object is known to exist, so a non-null path does not mean init succeeded;
    // record_ is the mark of that.
    objectPath_ = path;

    WfsKvyFileStatus found;
    auto request = std::make_shared<WfsBeGetStatusRequest>();
    request->path = objectPath_;
    // The request points at a local variable, so the answer has to be read before init returns and
    // the request must not be used after that.
    request->fileStatus = &found;
    request->lsExtended = false;
    request->options = options_ ? options_->getOperationOptions() : nullptr;
    auto status = backend_->getStatus(request);
    if (!status->ok()) {
        // Whatever code the backend gave, the caller sees IOError, with the backend's message kept
        // as detail.
        return std::make_shared<WfsStatus>(WfsCode::IOError, "Failed to get kvy path for block", status->getMessage());
    }
    // Type 1 is the only one accepted as a file; any other type fails as Corruption and leaves
    // record_ null.
    if (found.type != 1) {
        LOG(WARNING) << "Path " << *objectPath_ << " should be file";
        return WfsStatus::Corruption("path " + *objectPath_ + " should be file");
    }
    VLOG(99) << "delta block " << *objectPath_ << ", size " << found.length;
    record_ = std::make_shared<WfsDeltaBlockSlice>(WfsDeltaBlockSlice{recordIndex(), objectPath_, found.length});
    return WfsStatus::OK();
}

std::shared_ptr<WfsStatus> WfsDeltaObjectBlock::read(char* buffer, int64_t offset, int64_t length) {
    return fluxcoro::coro::syncAwait(asyncRead(buffer, offset, length));
}

fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsDeltaObjectBlock::asyncRead(char* buffer, int64_t offset,
                                                                                int64_t length) {
    co_return co_await readDeltaBlock(buffer, offset, length);
}

// The block keeps no read position, so a positional read is the same as a read.
std::shared_ptr<WfsStatus> WfsDeltaObjectBlock::pread(char* buffer, int64_t offset, int64_t length) {
    return read(buffer, offset, length);
}

fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsDeltaObjectBlock::readDeltaBlock(char* buffer, int64_t offset,
                                                                                     int64_t length) {
    // This check also covers objectPath_, which is dereferenced below for the error text and is
    // set whenever record_ is. The lambda further down captures a bare this, so the block and the
    // buffer must both outlive the returned task.
    if (!record_) return ready(WfsStatus::IOError("Delta block is not initialised"));
    // An empty range sends nothing: a ranged GET of no bytes at the object's end is refused.
    return readBounded(buffer, offset, length, record_->size, "Invalid range to read delta cloud block " + *objectPath_,
                       [this](char* into, int64_t at, int64_t n) { return readObjectRange(into, at, n); });
}

fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsDeltaObjectBlock::readObjectRange(char* buffer, int64_t offset,
                                                                                      int64_t length) {
    // The request lives in the coroutine frame, which keeps its stream alive while the read is
    // suspended. Each call builds its own request, so parallel reads share none.
    auto request = std::make_shared<WfsBeOpenRequest>();
    request->path = objectPath_;
    request->options = options_ ? options_->getOperationOptions() : nullptr;
    auto status = backend_->open(request);
    if (!status->ok()) co_return status;
    co_return co_await request->stream->asyncReadFully(offset, buffer, length);
}

std::shared_ptr<WfsStatus> WfsDeltaObjectBlock::copyTo(const std::shared_ptr<std::string>& key) {
    if (!record_) return WfsStatus::IOError("Delta block is not initialised");
    std::shared_ptr<WfsStatus> refused;
    // Unlike the kind's own key, this one comes from the caller, so it is checked here before it
    // is dereferenced. It may not be empty.
    if ((refused = checkKeyPart("copy destination", key, true))) return refused;
    // The destination goes through the same placement as the source: for a kind with a location,
    // the copy lands under that same location.
    auto destination = makeKvyPath(*key, refused);
    if (!destination) return refused;
    auto request = std::make_shared<WfsBeCopyRequest>(objectPath_, destination);
    request->options = options_ ? options_->getOperationOptions() : nullptr;
    auto status = backend_->copyFile(request);
    if (!status->ok()) {
        // The backend's message goes to the log only; the caller gets a fixed IOError text.
        LOG(WARNING) << "Failed to copy block data, " << status->getMessage();
        return WfsStatus::IOError("Failed to copy block data for normal block");
    }
    // Only the data object is copied and no checksum file is made for it, hence the warning level
    // on a success.
    LOG(WARNING) << "Successfully copy delta block " << *objectPath_ << " to " << *destination
                 << " with missing crc file";
    return WfsStatus::OK();
}

std::shared_ptr<WfsStatus> WfsDeltaObjectBlock::truncate(int64_t, int64_t) {
    return std::make_shared<WfsStatus>(WfsCode::NotImplemented, "Not support truncate delta block");
}

WfsDeltaNormalBlock::WfsDeltaNormalBlock(std::shared_ptr<WfsCloudBackendService> service, int64_t fileId,
                                         const std::shared_ptr<WfsReadSlice>& slice,
                                         std::shared_ptr<WfsHttpOptions> options)
    : WfsDeltaObjectBlock(std::move(service), std::move(options), slice->location, slice->index),
      name_(textOf(std::to_string(slice->deltaGeneration))),
      fileId_(fileId) {}

// File 12, generation "3" and index 0 give "12", the delta suffix, then "/3/0".
// WfsDeltaBlockWriter builds the same layout from makeDeltaKvyKey plus the index, so the two must
// change together or written blocks will not be found.
WfsDeltaObjectBlock::StringPtr WfsDeltaNormalBlock::makeDeltaKey(int64_t fileId, const StringPtr& name, int32_t index) {
    return textOf(std::to_string(fileId) + WfsConstant::DELTA_SUFFIX + "/" + wcomOrNull(name) + "/" +
                  std::to_string(index));
}

// Never refuses: the key is built from numbers alone. The location is still checked in
// makeKvyPath.
WfsDeltaObjectBlock::StringPtr WfsDeltaNormalBlock::objectKey(std::shared_ptr<WfsStatus>&) const {
    return makeDeltaKey(fileId_, name_, index_);
}

WfsDeltaObjectBlock::StringPtr WfsDeltaNormalBlock::resolve(const std::string& placedKey) const {
    return service_->getKvyFullPath(placedKey, false);
}

WfsDeltaMigrateImportBlock::WfsDeltaMigrateImportBlock(std::shared_ptr<WfsCloudBackendService> service, StringPtr name,
                                                       const std::shared_ptr<WfsReadSlice>& slice,
                                                       std::shared_ptr<WfsHttpOptions> options)
    : WfsDeltaObjectBlock(std::move(service), std::move(options), slice->location, slice->index),
      name_(std::move(name)) {}

// Migrate id "m1" and index 2 give "m1-2".
WfsDeltaObjectBlock::StringPtr WfsDeltaMigrateImportBlock::makeMigrateImportBlockKey(const StringPtr& name,
                                                                                     int32_t index) {
    return textOf(wcomOrNull(name) + "-" + std::to_string(index));
}

WfsDeltaObjectBlock::StringPtr WfsDeltaMigrateImportBlock::objectKey(std::shared_ptr<WfsStatus>& refused) const {
    // The id has to be checked before the key is built, since an empty one at index 3 would still
    // give a well-formed key, "-3".
    if ((refused = checkKeyPart("migrate id", name_, true))) return nullptr;
    return makeMigrateImportBlockKey(name_, index_);
}

WfsDeltaObjectBlock::StringPtr WfsDeltaMigrateImportBlock::resolve(const std::string& placedKey) const {
    return service_->getKvyFullPathWithFullKey(placedKey);
}

// Takes index 0 whatever the slice carries, because the location alone names the object.
WfsDeltaObjImportBlock::WfsDeltaObjImportBlock(std::shared_ptr<WfsCloudBackendService> service,
                                               const std::shared_ptr<WfsReadSlice>& slice,
                                               std::shared_ptr<WfsHttpOptions> options)
    : WfsDeltaObjectBlock(std::move(service), std::move(options), slice->location, 0) {}

WfsDeltaObjectBlock::StringPtr WfsDeltaObjImportBlock::objectKey(std::shared_ptr<WfsStatus>& refused) const {
    // This is the only check the location gets for this kind: makeKvyPath returns before its own,
    // as keyUnderLocation is false.
    if ((refused = checkKeyPart("imported object key", location_, true))) return nullptr;
    return location_;
}

WfsDeltaObjectBlock::StringPtr WfsDeltaObjImportBlock::resolve(const std::string& placedKey) const {
    return service_->getKvyFullPath(placedKey, false);
}

// --- the hole kind -----------------------------------------------------------------------

WfsDeltaHoleBlock::WfsDeltaHoleBlock(std::shared_ptr<WfsCloudBackendService> service, int64_t fileId,
                                     std::shared_ptr<WfsReadSlice> slice, std::shared_ptr<WfsHttpOptions> options)
    : service_(std::move(service)), options_(std::move(options)), slice_(std::move(slice)), fileId_(fileId) {}

// There is nothing to look up, since the readable range comes from the slice itself; reads
// therefore do not depend on this call. The slice must not be null.
std::shared_ptr<WfsStatus> WfsDeltaHoleBlock::init() {
    LOG(INFO) << "Init delta hole block " << *slice_;
    return WfsStatus::OK();
}

std::shared_ptr<WfsStatus> WfsDeltaHoleBlock::read(char* buffer, int64_t offset, int64_t length) {
    return fluxcoro::coro::syncAwait(asyncRead(buffer, offset, length));
}

// With a block offset of 4096 and a length of 1000, a read may end at 5096 at the latest, so
// offset 4096 with length 1000 is filled in full.
fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsDeltaHoleBlock::asyncRead(char* buffer, int64_t offset,
                                                                              int64_t length) {
    // The slice's source range ends at its block offset plus its length: a zero block cut at
    // its head by a later generation is read up to its end there, not up to its length.
    return readBounded(buffer, offset, length, slice_->blockOffset + slice_->length,
                       "Invalid range to read delta hole block " + std::to_string(fileId_),
                       [](char* into, int64_t, int64_t n) {
                           // The zeros are written at once and a completed status is returned, so
                           // nothing here suspends.
                           std::memset(into, 0, static_cast<size_t>(n));
                           return ready(WfsStatus::OK());
                       });
}

std::shared_ptr<WfsStatus> WfsDeltaHoleBlock::pread(char* buffer, int64_t offset, int64_t length) {
    return read(buffer, offset, length);
}

std::shared_ptr<WfsStatus> WfsDeltaHoleBlock::copyTo(const std::shared_ptr<std::string>&) {
    return std::make_shared<WfsStatus>(WfsCode::NotImplemented, "Not support copy delta hole block");
}

std::shared_ptr<WfsStatus> WfsDeltaHoleBlock::truncate(int64_t, int64_t) {
    return std::make_shared<WfsStatus>(WfsCode::NotImplemented, "Not support truncate delta hole block");
}

std::shared_ptr<WfsCloudBlockInter> makeDeltaBlock(const std::shared_ptr<WfsCloudBackendService>& service,
                                                   int64_t fileId, const std::shared_ptr<WfsReadSlice>& slice,
                                                   const std::shared_ptr<WfsHttpOptions>& options) {
    // The slice type is tested before the data type, so an imported slice reads its object
    // whatever its data type says. Testing dataType first could turn imported data into zeros.
    if (slice->sliceType == SliceType::MigrateImport) {
        return std::make_shared<WfsDeltaMigrateImportBlock>(service, slice->logicalFileId, slice, options);
    }
    if (slice->sliceType == SliceType::ObjDataImport) {
        return std::make_shared<WfsDeltaObjImportBlock>(service, slice, options);
    }
    // Every remaining data type except NORMAL reads as zeros. A new type with stored bytes needs
    // its own case above this one.
    if (slice->dataType != WfsDataType::NORMAL) {
        return std::make_shared<WfsDeltaHoleBlock>(service, fileId, slice, options);
    }
    return std::make_shared<WfsDeltaNormalBlock>(service, fileId, slice, options);
}
