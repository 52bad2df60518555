#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-store/core/WdoOperationOptions.h"

class WdcObjectHttpOptions;
class WdcStoreContext;
class WdcStoreHandleCtx;
class WdcUrl;
class WdoStoreHandleCtx;

// The frame every meta call of the object store runs in its execute, in this order:
// the object store's handle and store context (a handle of another kind is refused with
// 4120, never dereferenced); the request's object HTTP options with the ordinary time-out;
// the caller's path resolved into bucket and key (a path that does not resolve leaves the
// resolver's status and one warning line with the handle's message, and nothing is sent);
// the option map read (the record's own keys replace its fields, the list type starts
// from the store's "list.type", a bad number is refused with 1008, unknown keys are
// logged by name with secrets hidden); the start line (verbose 3); the inner calls, one
// after another on the same handle, each replacing its status; the failure line (verbose
// 2) of the first that fails, whose status stays; or the success line (verbose 3) with
// the time since the start line. One frame serves one execute on one thread.
class WdcMetaCallFrame {
public:
    using StringPtr = std::shared_ptr<std::string>;

    WdcMetaCallFrame(const std::shared_ptr<WdoStoreHandleCtx>& ctx, std::shared_ptr<WdoOperationOptions> options);
    ~WdcMetaCallFrame();

    bool ok() const;

    // Resolves the caller's path into the URL, its bucket and its key (one leading "/"
    // dropped; empty for the root). False when the handle is not OK afterwards.
    bool resolve(const StringPtr& optionPath);

    // Applies the record's option map and reads the list type. False, with 1008 on the
    // handle, when a number is refused.
    template <class R>
    bool readOptions(R& record) {
        wdoApplyOptionKeys(ctxAsHandle(), record);
        // The key as a text made once: it is longer than a short string holds, and every
        // call asks for it.
        static const std::string listTypeKey(kListTypeKey);
        if (record.contains(listTypeKey)) {
            WdoOperationOptions::readIntoField(record, ctxAsHandle(), listTypeKey, listType_);
        }
        return ok();
    }

    // The start line (verbose 3); the duration of the success line runs from here.
    void begin(const std::string& start);
    // True, with a new status 4001 "The path scheme should be kvy, only kvy support
    // <operation>." on the handle, when the store speaks the S3 dialect; nothing is sent.
    bool refuseUnlessKvy(std::string_view operation);

    // An inner call made from the HTTP options.
    template <class Inner>
    std::shared_ptr<Inner> make() const {
        return std::make_shared<Inner>(httpOptions_);
    }
    // Executes a prepared inner call on the handle. True when the handle is OK afterwards;
    // otherwise the failure line "Failed to " + word + " " + key + " files from bucket " +
    // bucket + the error tail has been written (verbose 2).
    template <class Inner>
    bool run(Inner& inner, const std::string& word) {
        inner.execute(handle_);
        return checked(word);
    }
    // The same with the inner call awaited in a coroutine.
    template <class Inner>
    fluxcoro::coro::Lazy<bool> lazyRun(Inner& inner, const std::string& word) {
        co_await inner.lazyExecute(handle_);
        co_return checked(word);
    }
    // The same test and failure line after a step the call ran itself.
    bool checked(const std::string& word) const;
    // The success line (verbose 3): line + " dur " + the time since the start line.
    void succeed(const std::string& line) const;

    std::shared_ptr<WdcStoreHandleCtx>& handle() { return handle_; }
    const std::shared_ptr<WdcStoreContext>& context() const { return context_; }
    const std::shared_ptr<WdcObjectHttpOptions>& httpOptions() const { return httpOptions_; }
    // The resolved URL without user info, fit for a result the caller may print.
    const std::shared_ptr<WdcUrl>& url() const { return url_; }
    const StringPtr& scheme() const { return scheme_; }
    const StringPtr& bucket() const { return bucket_; }
    const StringPtr& key() const { return key_; }
    int32_t listType() const { return listType_; }

    // ", errorCode: " code ", errorMessage: " message ("<null>" when absent) of the handle.
    std::string errorTail() const;
    // The key and its bucket in a log line: key + " from bucket " + bucket.
    std::string keyInBucket() const;
    // The text of a shared string in a log line: "<null>" when absent.
    static std::string shown(const StringPtr& text);
    // A URL text fit for a log line: user info masked.
    static std::string shownUrl(const StringPtr& text);
    // A copy of the URL without its user info.
    static std::shared_ptr<WdcUrl> withoutUserInfo(const std::shared_ptr<WdcUrl>& url);

    static constexpr std::string_view kListTypeKey = "WDO_LIST_OPTS_TYPE";

private:
    std::shared_ptr<WdoHandleCtx> ctxAsHandle() const;

    std::shared_ptr<WdcStoreHandleCtx> handle_;
    std::shared_ptr<WdoOperationOptions> options_;
    std::shared_ptr<WdcStoreContext> context_;
    std::shared_ptr<WdcObjectHttpOptions> httpOptions_;
    std::shared_ptr<WdcUrl> url_;
    StringPtr scheme_;
    StringPtr bucket_;
    StringPtr key_;
    int32_t listType_ = 1;
    CommonTimer timer_;
};
