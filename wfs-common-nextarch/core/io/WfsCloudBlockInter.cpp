#include "wfs-common-nextarch/core/io/WfsCloudBlockInter.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"

#include "wfs-common-nextarch/core/cloudbackend/WfsStatusRangeSource.h"
#include "wirax-store/core/io/WcomPositionedReader.h"

fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsCloudBlockInter::readBounded(char* buffer, int64_t offset,
                                                                                 int64_t length, int64_t total,
                                                                                 std::string rangeName,
                                                                                 RangeRead inside) {
    // A range reaching past the block is refused before any request, not read up to the end.
    WcomPositionedReader::Settings settings;
    settings.refuseRangesPastEnd = true;
    WcomPositionedReader reader(std::make_shared<WfsStatusRangeSource>(total, std::move(inside)), settings);
    std::function<std::shared_ptr<WfsStatus>()> refusal = [&] {
        // The reader refused the range itself: negative, or reaching past the block.
        const std::string message = rangeName + ", total size " + std::to_string(total) + ", offset " +
                                    std::to_string(offset) + ", length " + std::to_string(length);
        LOG(WARNING) << message;
        return WfsStatus::InvalidArgument(message);
    };
    co_return co_await WfsStatusRangeSource::readFully(reader, offset, length, buffer, std::move(refusal));
}

fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsCloudBlockInter::ready(std::shared_ptr<WfsStatus> status) {
    co_return status;
}
