#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "wirax-store/core/memory/WdoPage.h"

class WdoHandleCtx;
class WdoIOBufferService;
class WdoOptions;

// The handle on one pooled page that the IO buffer service gives its users. It refers to
// the page weakly: once the service has dropped the page (released, reclaimed or evicted)
// every page operation fails with 1000 and a message beginning "page is null", and the
// holder reacts (a writer rebuilds the page from its spill file, a reader reads directly).
// Failures go to the caller's context; nothing throws. Operations through one buffer are
// serialised by its mutex; the destructor hands the page back to the service (state 0).
class WdoIOBuffer : public std::enable_shared_from_this<WdoIOBuffer> {
public:
    WdoIOBuffer(const std::shared_ptr<WdoPage>& page, int64_t length, std::shared_ptr<WdoOptions> options,
                std::weak_ptr<WdoIOBufferService> service = {});
    virtual ~WdoIOBuffer();

    WdoIOBuffer(const WdoIOBuffer&) = delete;
    WdoIOBuffer& operator=(const WdoIOBuffer&) = delete;

    int64_t getLength() const { return length_; }
    std::shared_ptr<WdoOptions> getOptions() const { return options_; }

    std::shared_ptr<WdoPage> getPage(std::shared_ptr<WdoHandleCtx>& ctx);
    // A new reference to the page's data block; it stays valid after the page is dropped.
    std::shared_ptr<WdoPageData> getPageData(std::shared_ptr<WdoHandleCtx>& ctx);
    uint64_t getPageId(std::shared_ptr<WdoHandleCtx>& ctx);
    int64_t getOffset(std::shared_ptr<WdoHandleCtx>& ctx);
    WdoPage::STATE getState(std::shared_ptr<WdoHandleCtx>& ctx);
    // Set the page's field only; the service's index is changed by the service's updateState.
    void updateState(std::shared_ptr<WdoHandleCtx>& ctx, WdoPage::STATE state);
    int64_t getLastActiveMs(std::shared_ptr<WdoHandleCtx>& ctx);
    void updateLastActiveMs(std::shared_ptr<WdoHandleCtx>& ctx, int64_t ms);
    // Moves the data block out of the page, which keeps a null data pointer. The page's
    // bytes stay counted as consumed while the block lives: until the last reference to the
    // returned block goes, however the page is dropped meanwhile (state 0, as the destructor
    // reports it, or eviction).
    std::shared_ptr<WdoPageData> releasePageData(std::shared_ptr<WdoHandleCtx>& ctx);

    // Copies up to len bytes from `offset` and returns the count. Page gone: -1; data
    // released: 0 with 1000 "pageData is null"; offset outside the buffer or a negative
    // length: 4120 "offset out of range", -1.
    int64_t read(std::shared_ptr<WdoHandleCtx>& ctx, char* dst, int64_t len, int64_t offset);
    // Appends len bytes after the write position and returns len. Bytes that do not fit:
    // an error line, 4120 "Writing to buffer exceeds boundary", -1, nothing written.
    int64_t write(std::shared_ptr<WdoHandleCtx>& ctx, const char* src, int64_t len);
    // Rebuilds the page from its spill file (WDO_IO_BUFFER_FLUSH_LOCAL_PATH), then deletes
    // the file; the write position becomes the file's length. Only a regular file of this
    // user, reached without following a link and no longer than the page, is read back.
    void recoveryFromLocal(std::shared_ptr<WdoHandleCtx>& ctx);

private:
    // The page while it lives, with its mutex held; or no page and 1000 `message` in the context.
    struct HeldPage {
        std::shared_ptr<WdoPage> page;
        std::unique_lock<std::mutex> lock;
        explicit operator bool() const { return page != nullptr; }
        WdoPage* operator->() const { return page.get(); }
    };
    HeldPage lockPage(std::shared_ptr<WdoHandleCtx>& ctx, const char* message);
    // The page with its whole data block, for read and write; otherwise no page, the
    // failure in the context and in `refused` the result to give (-1, or 0 for data released).
    HeldPage lockPageData(std::shared_ptr<WdoHandleCtx>& ctx, int64_t& refused);

    std::weak_ptr<WdoPage> page_;
    const std::shared_ptr<WdoOptions> options_;
    std::mutex mutex_;
    uint64_t pageId_ = 0;
    const int64_t length_;
    const std::weak_ptr<WdoIOBufferService> service_;
};
