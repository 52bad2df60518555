#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-cloud/core/io/WdcAbstractWriter.h"

class WdcCommonWriter;
class WdcObjectHttpOptions;
class WdcStoreConfig;

// The writer of a file opened under a magic-commit path. The bytes go straight to the
// destination object as a multipart upload that is left open; close records that upload
// for the job's committer: an empty holder object at the magic path carrying the data
// length in its "magic-data-length" attribute, and the pending-commit record at the magic
// path + ".pending". With the in-memory tracker the record is kept in the finalize reply
// instead. When the record cannot be made or written, the upload is aborted and a holder
// written without its record removed: no upload is left that nobody knows of. A second
// close reports the first one's outcome; once the data or the commit failed, every write,
// direct upload and flush fails with 4115. One thread at a time.
class WdcMagicWriter : public WdcAbstractWriter {
public:
    WdcMagicWriter(std::shared_ptr<WdcObjectHttpOptions> options, std::shared_ptr<WdcStoreConfig> config,
                   int64_t largePartThreshold, int64_t estimatedMaxFileLength, StringPtr realPath,
                   StringPtr destinationKey, StringPtr uri);

    void init(Ctx ctx, StringPtr path, StringPtr storageClass, StringPtr checksum2, bool createParent,
              StringPtr metricsLabel) override;
    void write(Ctx ctx, const char* data, int64_t length) override;
    void flush(Ctx ctx) override;
    void directUpload(Ctx ctx, const char* data, int64_t length) override;
    void close(Ctx ctx, bool completeFile) override;
    void cleanUp() override;
    std::shared_ptr<WdoGetFinalizeReplyResult> getFinalizeReply() override;

    const StringPtr& getRealPath() const { return realPath_; }
    const StringPtr& getDestinationKey() const { return destinationKey_; }
    const StringPtr& getUri() const { return uri_; }

private:
    void genMagicPath(const Ctx& ctx);
    void magicCommit(const Ctx& ctx);
    // One PutObject of `length` bytes at `path`, with the file meta info when given.
    void magicCommitPath(const Ctx& ctx, const StringPtr& path, const char* data, int64_t length, int64_t holderLength);
    bool inMemoryTracker() const;
    // Sets 4115 on ctx when the data or the commit failed; whether it did.
    bool reportFailure(const Ctx& ctx) const;
    // Deletes the object at path; a failure is only logged.
    void removeObject(const StringPtr& path);

    std::shared_ptr<WdcCommonWriter> innerWriter_;
    std::shared_ptr<WdcStoreConfig> config_;
    StringPtr holderPath_;
    StringPtr realPath_;
    StringPtr destinationKey_;
    StringPtr uri_;
    std::shared_ptr<WdoGetFinalizeReplyResult> finalizeReply_;
    StringPtr metricsLabel_;
    bool closed_ = false;
    int closeCode_ = 0;
    std::string closeMessage_;
};
