/*
 * Chooses a read-ahead kind once, when the controller is built, and from then on passes read and
 * close straight to it. factory takes the kind from the options and lets that kind's own factory
 * check the remaining ones.
 */
#include "wirax-store/core/io/WcomPrereadController.h"

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/io/WcomPrereadControllerFixedBlockImpl.h"

// The settings go on unchecked, and version_ keeps its FIXED_BLOCK default, so
// servesOneThreadAtATime is true here too.
WcomPrereadController::WcomPrereadController(const std::shared_ptr<WcomPrefetcher>& prefetcher, int64_t fileSize,
                                             int64_t bufferSize, int32_t triggerThreshold, int32_t maxPrereadCnt,
                                             int64_t seekIgnoreRange,
                                             const std::shared_ptr<WcomPrefetchMetrics>& metrics)
    : impl_(std::make_shared<WcomPrereadControllerFixedBlockImpl>(
          prefetcher, "", fileSize, bufferSize, triggerThreshold, maxPrereadCnt, seekIgnoreRange, metrics)) {}

std::shared_ptr<WcomPrereadController> WcomPrereadController::factory(
    const std::shared_ptr<WcomPrefetcher>& prefetcher, int64_t fileSize, const WcomPrereadOptions& options,
    const std::shared_ptr<WcomPrefetchMetrics>& metrics) {
    Version version = DYNAMIC_BLOCK;
    if (auto it = options.find("version"); it != options.end()) {
        version = toVersion(it->second);
    }
    auto controller = std::make_shared<WcomPrereadController>();
    controller->version_ = version;
    if (version == FIXED_BLOCK) {
        controller->impl_ = WcomPrereadControllerFixedBlockImpl::factory(prefetcher, fileSize, options, metrics);
    } else {
        controller->impl_ = makeDynamicBlockPrereadImpl(prefetcher, fileSize, options, metrics);
    }
    // A refused kind leaves impl_ null, and the front is then dropped instead of returned as a
    // closed one.
    return controller->impl_ ? controller : nullptr;
}

void WcomPrereadController::read(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* dst) {
    if (!impl_) {
        ctx->setError(1000, "Prereader already closed");
        return;
    }
    impl_->read(ctx, offset, length, dst);
}

// impl_ is kept, so a read after close still reaches the implementation, which reports the closed
// state itself.
void WcomPrereadController::close() {
    if (impl_) {
        impl_->close();
    }
}

std::string WcomPrereadController::toString(int32_t version) {
    switch (version) {
        case FIXED_BLOCK:
            return "fixed_block";
        case DYNAMIC_BLOCK:
            return "dynamic_block";
        default:
            return "unknown";
    }
}

WcomPrereadController::Version WcomPrereadController::toVersion(const std::string& text) {
    // The match is exact: "Fixed_Block" gives the dynamic kind, while "legacy" turned back into
    // text reads "fixed_block".
    return text == "fixed_block" || text == "legacy" ? FIXED_BLOCK : DYNAMIC_BLOCK;
}
