#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/io/WcomPrereadControllerImpl.h"

// Until the dynamic-block kind is built, a stream that asks for it gets no controller.
std::shared_ptr<WcomPrereadControllerImpl> makeDynamicBlockPrereadImpl(const std::shared_ptr<WcomPrefetcher>&, int64_t,
                                                                       const WcomPrereadOptions&,
                                                                       const std::shared_ptr<WcomPrefetchMetrics>&) {
    LOG(WARNING) << "Dynamic-block read-ahead is not available";
    return nullptr;
}
