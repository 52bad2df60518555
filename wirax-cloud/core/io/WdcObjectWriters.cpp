/*
 * Connects the four writer classes to the stream factory by storing a creating function in each of
 * its writer slots. Code that opens a stream can then work with WdcAbstractWriter and needs none
 * of the concrete headers. Registration has to run before a slot is used, and running it again has
 * no effect.
 */
#include "wirax-cloud/core/io/WdcObjectWriters.h"

#include "wirax-cloud/core/io/WdcAppendableWriter.h"
#include "wirax-cloud/core/io/WdcFlushableWriter.h"
#include "wirax-cloud/core/io/WdcIoStreamFactory.h"
#include "wirax-cloud/core/io/WdcMagicWriter.h"

void wdcRegisterObjectWriters() {
    auto& factory = WdcIoStreamFactory::instance();
    // Each slot is tested separately, so one that was filled earlier keeps its function while the
    // others are still set.
    if (!factory.commonWriter) {
        // The functions capture nothing: all that a writer needs arrives as arguments, and the
        // shared pointers are moved on into the new object. No writer exists until the slot is
        // called, and none is initialised here.
        factory.commonWriter = [](auto options, auto config, int64_t largePartThreshold, int64_t estimatedMaxFileLength,
                                  bool forbidOverwrite) -> std::shared_ptr<WdcAbstractWriter> {
            return std::make_shared<WdcCommonWriter>(std::move(options), std::move(config), largePartThreshold,
                                                     estimatedMaxFileLength, forbidOverwrite);
        };
    }
    if (!factory.appendableWriter) {
        factory.appendableWriter = [](auto options, auto config, int64_t startPosition,
                                      std::optional<uint64_t> startCrc64,
                                      bool appendableObject) -> std::shared_ptr<WdcAbstractWriter> {
            return std::make_shared<WdcAppendableWriter>(std::move(options), std::move(config), startPosition,
                                                         startCrc64, appendableObject);
        };
    }
    // Unlike the common writer, this one takes a start position and no overwrite flag.
    if (!factory.flushableWriter) {
        factory.flushableWriter = [](auto options, auto config, int64_t largePartThreshold,
                                     int64_t estimatedMaxFileLength,
                                     int64_t startPosition) -> std::shared_ptr<WdcAbstractWriter> {
            return std::make_shared<WdcFlushableWriter>(std::move(options), std::move(config), largePartThreshold,
                                                        estimatedMaxFileLength, startPosition);
        };
    }
    if (!factory.magicWriter) {
        // The real path, destination key and URI are all shared strings, so the compiler would not
        // notice a swap; keep them in the constructor's order.
        factory.magicWriter = [](auto options, auto config, int64_t largePartThreshold, int64_t estimatedMaxFileLength,
                                 auto realPath, auto destinationKey, auto uri) -> std::shared_ptr<WdcAbstractWriter> {
            return std::make_shared<WdcMagicWriter>(std::move(options), std::move(config), largePartThreshold,
                                                    estimatedMaxFileLength, std::move(realPath),
                                                    std::move(destinationKey), std::move(uri));
        };
    }
}
