#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "wirax-cloud/core/io/WdcAbstractWriter.h"
#include "wirax-store/core/WdoStrUtil.h"

class WdcObjectHttpOptions;
class WdcStoreHandleCtx;
class WdcStoreConfig;
enum class WdcWriteRefusal;

// Appends every write to an appendable object (Kvy AppendObject) at the writer's position,
// so the bytes are in the store when write returns. An existing object that is not
// appendable is converted by the first write: its content is read, the object deleted and
// the content followed by the new bytes appended at 0. A conversion that fails after the
// delete puts the old object back as it was (its bytes, storage class, content type, user
// metadata and tags), but never over an object another writer stored at the key meanwhile
// (the failure then says so). A failed append or conversion latches the writer, and so does
// a CRC-64 mismatch (the store holds an append the writer cannot vouch for): every later
// write, flush and close reports it (4115), so no later append succeeds behind bytes the
// object lacks. A write refused for its arguments sends nothing and latches nothing. A
// direct upload is appended like a write. One thread at a time.
class WdcAppendableWriter : public WdcAbstractWriter {
public:
    WdcAppendableWriter(std::shared_ptr<WdcObjectHttpOptions> options, std::shared_ptr<WdcStoreConfig> config,
                        int64_t startPosition, std::optional<uint64_t> startCrc64, bool appendableObject);

    void init(Ctx ctx, StringPtr path, StringPtr storageClass, StringPtr checksum, bool createParent,
              StringPtr metricsLabel) override;
    void write(Ctx ctx, const char* data, int64_t length) override;
    void flush(Ctx ctx) override;
    void directUpload(Ctx ctx, const char* data, int64_t length) override;
    void close(Ctx ctx, bool completeFile) override;
    void cleanUp() override {}
    std::shared_ptr<WdoGetFinalizeReplyResult> getFinalizeReply() override { return nullptr; }

    int64_t getPosition() const { return position_; }
    uint64_t getCrc64() const { return crc64_; }
    bool isAppendableObject() const { return appendableObject_; }

private:
    // Reads the object's first position_ bytes, what it is besides them and its tags, and
    // deletes it; false with ctx set on failure.
    bool convert(const Ctx& ctx);
    // Puts the object read for a conversion back at the key with its storage class, content
    // type, user metadata and tags, never over another writer's object: only where the key is
    // free, or holds this writer's `appended` bytes (an append whose outcome is unclear; empty
    // when the store refused the append with no earlier send that may have been stored),
    // which are removed first. A put refused with no earlier send that may have been stored
    // stored nothing: no object at the key is its own, whatever its bytes, and none gets the
    // old tags. With onlyIfGone (a delete that may not have happened)
    // finding the old object in place says nothing. What became of it, as a tail for the
    // failure message.
    std::string putBack(const std::string& content, bool onlyIfGone, std::string_view appended);
    enum class Found { kNone, kOld, kAppended, kOther, kUnknown };
    // One delete of the key; its outcome.
    std::shared_ptr<WdcStoreHandleCtx> removeObject();
    // One put of the old object that forbids overwrite; false with the failure's text and what
    // the refusal tells of the key (wdcReadRefusal).
    bool putOnce(const std::string& content, std::string& failure, WdcWriteRefusal& refusal);
    // What the key holds, told by the identity rule (wdcCompareObjects) against the `old`
    // content and `appended` (either none when empty); why it cannot be told in `text`. Both
    // went out whole (one put, one append), except an old object that may still be the one
    // read (`oldMayBeInPlace`: its delete may not have happened), which may be in parts.
    Found objectAtKey(std::string_view old, bool oldMayBeInPlace, std::string_view appended, std::string& text);
    // After an append of `body` at position_ whose outcome is unclear: true when the key's
    // object has the length and CRC-64 of what was there with `body` after it (crc64_ then
    // counts it); false with `why` empty when it still has the old length (nothing appended),
    // else with what left it unshown.
    bool appendShownAtKey(std::string_view body, std::string& why);
    std::string notPutBack(const std::string& why);
    // Puts the old tags back after the content; `done`, or what failed.
    std::string tagsBack(const std::string& done);
    // Keeps a failure for every later call and sets it on ctx.
    void latch(const Ctx& ctx, const std::shared_ptr<WdcStoreHandleCtx>& cause, const std::string& aftermath);
    // Sets the kept failure on ctx; whether there was one.
    bool reportFailure(const Ctx& ctx) const;

    std::shared_ptr<WdcObjectHttpOptions> options_;
    StringPtr path_;
    StringPtr bucket_;
    StringPtr key_;
    StringPtr storageClass_;
    StringPtr checksum_;
    StringPtr checksumToSend_;
    uint64_t crc64_ = 0;
    // False while the CRC-64 of what the object held when this writer began is unknown: no
    // CRC-64 of the object can then be checked (crc64_ counts nothing).
    bool crcKnown_ = true;
    int64_t position_ = 0;
    bool newObject_ = false;
    bool appendableObject_;
    bool failed_ = false;
    int failCode_ = 0;
    std::string failMessage_;
    // The old content of a converted object, until an append has taken it.
    std::shared_ptr<std::string> converted_;
    // The old object's user-metadata headers (lower-case names), storage class (absent for
    // the default class), content type and tags (their texts as the store keeps them), read
    // with its content.
    std::shared_ptr<std::unordered_map<std::string, StringPtr>> convertedMeta_;
    StringPtr convertedClass_;
    StringPtr convertedType_;
    std::shared_ptr<WdoStringPairMap> convertedTags_;
};
