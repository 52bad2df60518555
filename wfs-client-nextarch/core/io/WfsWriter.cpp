#include "wfs-client-nextarch/core/io/WfsWriter.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/io/WfsFileOutputStream.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"

namespace {

std::shared_ptr<WfsStoreHandleCtx> writerHandle(const WdoWriter::Ctx& ctx) {
    return std::dynamic_pointer_cast<WfsStoreHandleCtx>(ctx);
}

}  // namespace

void WfsWriter::write(Ctx ctx, const char* data, int64_t length) { stream_->append(writerHandle(ctx), data, length); }

void WfsWriter::seek(Ctx ctx, int64_t position) { stream_->seek(writerHandle(ctx), position); }

void WfsWriter::write(Ctx ctx, int64_t position, const char* data, int64_t length) {
    stream_->write(writerHandle(ctx), position, data, length);
}

void WfsWriter::directUpload(Ctx ctx, const char*, int64_t) {
    if (auto handle = writerHandle(ctx)) {
        handle->setWfsStatus(std::make_shared<WfsStatus>(WfsCode::NotImplemented, "directUpload Not support", ""));
    }
}

void WfsWriter::flush(Ctx ctx) { stream_->flush(writerHandle(ctx)); }

void WfsWriter::close(Ctx ctx, bool) { stream_->close(writerHandle(ctx)); }

int64_t WfsWriter::tell(Ctx ctx) {
    int64_t position = -1;
    stream_->tell(writerHandle(ctx), position);
    return position;
}
