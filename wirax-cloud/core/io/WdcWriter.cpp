/*
 * Sends an object's bytes to one stream chosen at construction, counts what it accepts and flushes
 * it from inside writes when the interval has run out. Calls pass from WdcWriter through
 * WdcWriterImpl to the stream, and errors come back in the context. The stream may be missing, so
 * it is checked before use, mostly through available. init hands the stream its path and storage
 * class, so it belongs before the first write.
 */
#include "wirax-cloud/core/io/WdcWriter.h"

#include <chrono>

#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/io/WdcIoStreamFactory.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

namespace {}  // namespace

// The function object is shared by the whole process: assigning through the reference changes the
// time for every writer, including those already open.
std::function<int64_t()>& WdcWriter::clock() {
    static std::function<int64_t()> now = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    return now;
}

WdcWriterImpl::WdcWriterImpl(int64_t flushInterval, int64_t position, std::shared_ptr<WdcAbstractWriter> writer)
    : lastFlushTime(WdcWriter::clock()()),
      flushInterval(flushInterval),
      position(position),
      writer(std::move(writer)) {}

// Runs even after an explicit cleanUp or a close, so a stream can get cleanUp more than once.
WdcWriterImpl::~WdcWriterImpl() {
    if (writer) writer->cleanUp();
}

void WdcWriterImpl::init(Ctx ctx, StringPtr path, StringPtr storageClass, StringPtr checksum, bool createParent,
                         StringPtr uuid) {
    writer->init(std::move(ctx), std::move(path), std::move(storageClass), std::move(checksum), createParent,
                 std::move(uuid));
}

WdcWriter::WdcWriter(Options opts) : options(std::move(opts)) {
    const auto& factory = WdcIoStreamFactory::instance();
    const auto& o = options;
    std::shared_ptr<WdcAbstractWriter> stream;
    if (o.flushEnabled) {
        // An empty factory slot leaves stream null instead of trying the next kind; available
        // turns that into a NotSupported error on use.
        if (factory.flushableWriter) {
            stream = factory.flushableWriter(o.objectHttpOptions, o.storeConfig, o.largePartThreshold,
                                             o.estimatedMaxFileLength, o.startPosition);
        }
    } else if (o.appendEnabled) {
        if (factory.appendableWriter) {
            stream = factory.appendableWriter(o.objectHttpOptions, o.storeConfig, o.startPosition, o.startCrc64,
                                              o.appendableObject);
        }
    } else if (!o.magic) {
        if (factory.commonWriter) {
            stream = factory.commonWriter(o.objectHttpOptions, o.storeConfig, o.largePartThreshold,
                                          o.estimatedMaxFileLength, o.forbidOverwrite);
        }
    } else if (factory.magicWriter) {
        stream = factory.magicWriter(o.objectHttpOptions, o.storeConfig, o.largePartThreshold, o.estimatedMaxFileLength,
                                     o.magicRealPath, o.magicDestinationKey, o.magicUri);
    }
    const int64_t interval = o.storeConfig ? o.storeConfig->flushIntervalMillisecond : -1;
    impl = std::make_shared<WdcWriterImpl>(interval, o.startPosition, std::move(stream));
}

bool WdcWriter::available(const Ctx& ctx) {
    if (impl->writer) return true;
    ctx->setError(WdoCode::NotSupported, "no object writing stream is available");
    return false;
}

void WdcWriter::init(Ctx ctx) {
    if (!available(ctx)) return;
    impl->init(ctx, options.path, options.storageClass, options.checksum, options.createParent, options.uuid);
}

void WdcWriter::write(Ctx ctx, const char* data, int64_t length) {
    if (!available(ctx)) return;
    impl->writer->write(ctx, data, length);
    if (!ctx->isOk()) return;  // bytes the stream refused are not counted
    impl->position += length;
    // With an interval of 1000 and a last flush at 5000, a clock reading of 5999 skips the flush
    // and 6000 does it; an interval of 0 flushes after every accepted write.
    if (impl->flushInterval < 0 || clock()() - impl->lastFlushTime < impl->flushInterval) return;
    impl->writer->flush(ctx);
    if (ctx->getStatus()->code == WdoCode::NotSupported) {
        // The write itself went through; a stream that cannot flush is asked again only
        // after the next interval.
        ctx->clear();
        impl->lastFlushTime = clock()();
    } else if (ctx->isOk()) {
        // Any other flush error stays in the context although the bytes are already counted. The
        // old flush time stands, so the next accepted write tries again.
        impl->lastFlushTime = clock()();
    }
}

void WdcWriter::seek(Ctx ctx, int64_t /*position*/) {
    ctx->setError(WdoCode::NotSupported, "seek is not supported by an object writer");
}

void WdcWriter::write(Ctx ctx, int64_t /*position*/, const char* /*data*/, int64_t /*length*/) {
    ctx->setError(WdoCode::NotSupported, "positional write is not supported by an object writer");
}

void WdcWriter::directUpload(Ctx ctx, const char* data, int64_t length) {
    if (!available(ctx)) return;
    impl->writer->directUpload(ctx, data, length);
    if (ctx->isOk()) impl->position += length;
}

void WdcWriter::flush(Ctx ctx) {
    if (!available(ctx)) return;
    impl->writer->flush(ctx);
    if (ctx->isOk()) impl->lastFlushTime = clock()();
}

void WdcWriter::close(Ctx ctx, bool completeFile) {
    if (available(ctx)) impl->writer->close(ctx, completeFile);
}

void WdcWriter::cleanUp() {
    if (impl->writer) impl->writer->cleanUp();
}

// Needs no stream and leaves the context alone; a start position of 100 and an accepted write of
// 50 give 150.
int64_t WdcWriter::tell(Ctx /*ctx*/) { return impl->position; }

void WdcWriter::getFinalizeReply(Ctx ctx, std::shared_ptr<WdoGetFinalizeReplyResult>& result) {
    if (available(ctx)) result = impl->writer->getFinalizeReply();
}
