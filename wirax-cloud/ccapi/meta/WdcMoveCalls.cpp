/*
 * Copies or renames a path within one bucket, with the same inner path call doing both jobs. Each
 * execute resolves source and destination, gives the frame its opening line, insists on one
 * bucket, then fills the inner call from the options and runs it on the frame's handle. The
 * clean-source setting is what separates them: copy leaves the source in place, rename has it
 * removed. The result starts false and turns true only when the handle is still OK after the inner
 * call.
 */
#include <memory>
#include <string>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/ccapi/common/WdcStoreContext.h"
#include "wirax-cloud/ccapi/io/WdcCopyCall.h"
#include "wirax-cloud/ccapi/meta/WdcMetaCallFrame.h"
#include "wirax-cloud/ccapi/meta/WdcRenameCall.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/call/WdcCopyPathCall.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

struct MoveEnds {
    StringPtr srcBucket;
    StringPtr srcKey;
    StringPtr dstBucket;
    StringPtr dstKey;
};

// Both paths resolved into bucket and key; false (with the resolver's status and warning
// line) when either does not resolve.
bool resolveBoth(WdcMetaCallFrame& frame, const StringPtr& srcPath, const StringPtr& dstPath, MoveEnds& ends) {
    // The frame describes one path at a time, so the source's bucket and key are taken out before
    // the destination is resolved. From then on the frame stands for the destination, which is why
    // later steps read the source from the ends.
    if (!frame.resolve(srcPath)) return false;
    ends.srcBucket = frame.bucket();
    ends.srcKey = frame.key();
    if (!frame.resolve(dstPath)) return false;
    ends.dstBucket = frame.bucket();
    ends.dstKey = frame.key();
    return true;
}

// Both ends in one bucket; otherwise 4131 on the handle and false.
bool sameBucket(WdcMetaCallFrame& frame, const MoveEnds& ends) {
    // Two null buckets count as the same, two set ones are compared by their text, and one null
    // beside one set is a mismatch. With "a" and null the message ends in "dstBucket: " and
    // nothing after it.
    const bool same = (!ends.srcBucket && !ends.dstBucket) ||
                      (ends.srcBucket && ends.dstBucket && *ends.srcBucket == *ends.dstBucket);
    if (same) return true;
    std::string message = "rename srcBucket and dstBucket should be same, , srcBucket: ";
    if (ends.srcBucket) message += *ends.srcBucket;
    message += ", dstBucket: ";
    if (ends.dstBucket) message += *ends.dstBucket;
    frame.handle()->setObjectStatus(std::make_shared<WdcObjectStatus>(4131, std::make_shared<std::string>(message)));
    return false;
}

std::string moveWords(const MoveEnds& ends, int32_t batchSize) {
    return WdcMetaCallFrame::shown(ends.srcKey) + " in srcBucket " + WdcMetaCallFrame::shown(ends.srcBucket) +
           " to dstPath " + WdcMetaCallFrame::shown(ends.dstKey) + " in dstBucket " +
           WdcMetaCallFrame::shown(ends.dstBucket) + " batchSize " + std::to_string(batchSize);
}

}  // namespace

void WdcCopyCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    result = false;
    WdcMetaCallFrame frame(ctx, options);
    MoveEnds ends;
    // The tests run left to right: the options are dereferenced only after the null test, and
    // neither path is resolved on a handle that has already failed.
    if (!frame.ok() || !options || !resolveBoth(frame, options->srcPath, options->dstPath, ends)) return;
    frame.begin("Copy srcPath " + moveWords(ends, options->batchSize) + " listType " +
                std::to_string(frame.listType()));
    // The inner call below is given a single bucket, the source's. Without this check a
    // destination key of another bucket would be used inside the source's bucket.
    if (!sameBucket(frame, ends)) return;

    auto copy = frame.make<WdcCopyPathCall>();
    copy->setBucket(ends.srcBucket);
    copy->setSrcPath(ends.srcKey);
    copy->setDstPath(ends.dstKey);
    copy->setBatchSize(options->batchSize);
    copy->setListType(frame.listType());
    copy->setCleanSrc(false);
    copy->execute(frame.handle());
    if (!frame.handle()->isOk()) {
        VLOG(2) << "Failed copy " << moveWords(ends, options->batchSize) << frame.errorTail();
        return;
    }
    result = true;
    frame.succeed("Successfully copy " + moveWords(ends, options->batchSize));
}

void WdcRenameCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    result = false;
    WdcMetaCallFrame frame(ctx, options);
    MoveEnds ends;
    if (!frame.ok() || !options || !resolveBoth(frame, options->srcPath, options->dstPath, ends)) return;
    // Runs before any flag is used below, because entries of the option map can replace fields of
    // the record.
    if (!frame.readOptions(*options)) return;
    bool cleanSrcVersions = false;
    WdoOperationOptions::readIntoField(*options, frame.handle(), "WDO_RENAME_OPTS_CLEAR_SRC_VERSIONS",
                                       cleanSrcVersions);
    std::shared_ptr<WdoAtomicRenameInfo> atomicInfo;
    // The store's rename settings are asked for only by an atomic rename. A failure there ends the
    // call before its opening line, with the inner call not yet made.
    if (options->atomic) {
        atomicInfo = frame.context()->getAtomicRenameInfoFromOptions(frame.handle(), options);
        if (!frame.ok()) return;
    }
    frame.begin("Rename srcPath " + WdcMetaCallFrame::shown(ends.srcKey) + " in srcBucket " +
                WdcMetaCallFrame::shown(ends.srcBucket) + " to dstPath " + WdcMetaCallFrame::shown(ends.dstKey) +
                " in dstBucket " + WdcMetaCallFrame::shown(ends.dstBucket) + " atomic " +
                (options->atomic ? "1" : "0") + " ignoreHidden " + (options->ignoreHidden ? "1" : "0") +
                " appendName " + (options->appendName ? "1" : "0") + " batchSize " +
                std::to_string(options->batchSize) + " prefixMove " + (options->prefixMove ? "1" : "0") + " listType " +
                std::to_string(frame.listType()));
    if (!sameBucket(frame, ends)) return;

    auto rename = frame.make<WdcCopyPathCall>();
    rename->setBucket(ends.srcBucket);
    rename->setSrcPath(ends.srcKey);
    rename->setDstPath(ends.dstKey);
    rename->setBatchSize(options->batchSize);
    rename->setIgnoreHidden(options->ignoreHidden);
    rename->setAppendName(options->appendName);
    rename->setPrefixMove(options->prefixMove);
    rename->setQuiet(options->quiet);
    rename->setListType(frame.listType());
    // Turns the path copy into a rename. The versions setting read from the option map goes along
    // with it and concerns the sources too, not the destination.
    rename->setCleanSrc(true);
    rename->setCleanSrcVersions(cleanSrcVersions);
    rename->setAtomic(options->atomic);
    if (options->atomic) rename->setAtomicRenameInfo(atomicInfo);
    rename->execute(frame.handle());
    const std::string words = moveWords(ends, options->batchSize) + " prefixMove " + (options->prefixMove ? "1" : "0");
    if (!frame.handle()->isOk()) {
        VLOG(2) << "Failed rename " << words << frame.errorTail();
        return;
    }
    result = true;
    frame.succeed("Successfully rename " + words);
}
