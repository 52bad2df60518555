#include "wirax-store/core/memory/WdoPage.h"

#include "wirax-store/core/WdoOptions.h"

WdoPage::WdoPage(uint64_t pageId, int64_t pageSize, std::shared_ptr<WdoOptions> pageOptions)
    : id(pageId), size(pageSize), data(std::make_shared<std::string>()), options(std::move(pageOptions)) {
    // Pages may be as large as the pool: no fill pass over memory the owner overwrites.
    // The wanted length is returned from the capture: this library passes the new capacity
    // to the operation, which may be more than was asked.
    const auto wanted = static_cast<size_t>(size > 0 ? size : 0);
    data->resize_and_overwrite(wanted, [wanted](char*, size_t) { return wanted; });
    const int32_t initial = options ? options->getInt32(WDO_IO_BUFFER_INIT_STATE, -1) : -1;
    if (initial > 0) {
        const auto narrowed = static_cast<int8_t>(initial);
        state = narrowed >= 1 && narrowed <= 10 ? static_cast<STATE>(narrowed) : RELEASED;
    }
}

std::string WdoPage::spillPath() const {
    return options ? options->getString(WDO_IO_BUFFER_FLUSH_LOCAL_PATH, "") : std::string();
}
