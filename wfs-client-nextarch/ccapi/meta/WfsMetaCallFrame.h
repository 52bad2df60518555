#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "wirax-base/core/Spd2GlogLogMessage.h"

#include "wfs-client-nextarch/ccapi/common/WfsResolveSymlinkOpType.h"

class WdoOperationOptions;
class WdoPath;
class WdoStoreHandleCtx;
class WfsHttpOptions;
class WfsStoreContext;
class WfsStoreHandleCtx;

// The frame every namespace operation call of the file-system store runs in its execute:
// the file-system handle, its store context and one set of per-request HTTP options for
// the whole execute; then the caller's path resolved into a URL (a failure is one warning
// line with the handle's message and no request); then an attempt on the path inside the
// bucket, and, when the service answers that the path runs through a symbolic link (4133),
// the links resolved on the client side and exactly one more attempt on the resolved path.
// The batch calls use the opening steps only. One frame serves one execute on one thread.
class WfsMetaCallFrame {
public:
    using StringPtr = std::shared_ptr<std::string>;

    // The opening steps: the file-system handle, its store context and the HTTP options.
    // A handle of another kind, or one without a store context, is refused with 4120 on
    // ctx (ok() false).
    WfsMetaCallFrame(const std::shared_ptr<WdoStoreHandleCtx>& ctx, std::shared_ptr<WdoOperationOptions> options);

    bool ok() const;

    // Resolves the caller's path. False when the handle is not OK afterwards: the warning
    // line has been written, and the call makes no attempt.
    bool resolve(const StringPtr& optionPath);

    // Resolves a second path of the call (a link's target) the same way, without making it
    // the attempt's path: null, with the warning written, when it does not resolve.
    std::shared_ptr<WdoPath> resolveOther(const StringPtr& optionPath);

    // The attempt on the resolved path, stored into result; after a 4133 the handle is
    // cleared, the links are resolved with mode, and a second attempt on the resolved path
    // replaces the result. Without a mode there is no second attempt. When the resolution
    // fails its error stays and result keeps the first attempt's outcome.
    template <class Result, class Attempt>
    void run(Result& result, std::optional<WfsResolveSymlinkOpType> mode, Attempt&& attempt) {
        result = attempt(path_);
        if (!mode || !unresolved()) {
            return;
        }
        auto resolved = resolveLinks(*mode);
        if (resolved) {
            result = attempt(resolved);
        }
    }

    // The inner call of an attempt, made from the HTTP options.
    template <class Inner>
    std::shared_ptr<Inner> make() const {
        return std::make_shared<Inner>(httpOptions_);
    }

    // One attempt in the call's own words: the start line (verbose 3), then the prepared inner
    // call executed. True when the handle is OK afterwards; else the failure line (failure +
    // the error tail, verbose 2) has been written. The attempt's duration runs from the start
    // line.
    template <class Inner>
    bool send(const std::string& start, Inner& inner, const std::string& failure) {
        begin(start);
        inner.execute(handle_);
        if (!handle_->isOk()) {
            fail(failure);
            return false;
        }
        return true;
    }

    // One attempt of a call whose answer is its status alone: the inner call prepared by
    // setup(inner, p), sent with the start line word + " " + detail and the failure line
    // failedOn(word, p), then the success line "Successfully " + word + " " + detail. Yields
    // the inner call, for its answer, when the handle is OK afterwards, else null.
    template <class Inner, class Setup>
    std::shared_ptr<Inner> statusAttempt(const char* word, const std::string& detail, const StringPtr& p,
                                         Setup&& setup) {
        auto inner = make<Inner>();
        setup(*inner, p);
        if (!send(std::string(word) + " " + detail, *inner, failedOn(word, p))) {
            return nullptr;
        }
        succeed("Successfully " + std::string(word) + " " + detail);
        return inner;
    }

    // One attempt of a call whose answer is one value of the inner call's response: as
    // statusAttempt, with " result " + the value before " dur " in the success line. Yields
    // the value, or Value{} when the handle is not OK afterwards.
    template <class Inner, class Setup, class Answer>
    auto answerAttempt(const char* word, const std::string& detail, const StringPtr& p, Setup&& setup, Answer&& answer)
        -> decltype(answer(std::declval<Inner&>())) {
        using Value = decltype(answer(std::declval<Inner&>()));
        auto inner = make<Inner>();
        setup(*inner, p);
        if (!send(std::string(word) + " " + detail, *inner, failedOn(word, p))) {
            return Value{};
        }
        Value value = answer(*inner);
        VLOG(3) << "Successfully " << word << " " << detail << " result " << value << " dur " << elapsedSince(started_);
        return value;
    }

    // Starts an attempt made without an inner call: its start line (verbose 3) and the stamp
    // its duration runs from.
    void begin(const std::string& start);
    // The failure line of an attempt: line + the error tail, at verbose 2.
    void fail(const std::string& line) const;
    // The success line of the latest attempt: line + " dur " + its duration, at verbose 3.
    void succeed(const std::string& line) const;
    // The usual head of a failure line: "Failed to " + word + " " + p + " from bucket " + bucket.
    std::string failedOn(const std::string& word, const StringPtr& p) const;

    std::shared_ptr<WfsStoreHandleCtx>& handle() { return handle_; }
    const std::shared_ptr<WfsStoreContext>& context() const { return context_; }
    const std::shared_ptr<WfsHttpOptions>& httpOptions() const { return httpOptions_; }
    const std::shared_ptr<WdoPath>& url() const { return url_; }
    // The path inside the bucket of the resolved URL, and the bucket (log lines only).
    const StringPtr& path() const { return path_; }
    const StringPtr& bucket() const { return bucket_; }

    // ", errorCode: " code ", errorMessage: " message, of the handle's status.
    std::string errorTail() const;
    // The text of a shared string in a log line: "<null>" when absent.
    static std::string shown(const StringPtr& text);

    // The time since a stamp of now(), as a log line shows it: milliseconds, six decimals, "MS".
    static std::string elapsedSince(int64_t started);
    static int64_t now();

private:
    bool unresolved() const;
    // Clears the handle and resolves the links of the first attempt's path; null with the
    // resolution's error on the handle when it failed.
    StringPtr resolveLinks(WfsResolveSymlinkOpType mode);

    std::shared_ptr<WdoStoreHandleCtx> ctx_;
    std::shared_ptr<WfsStoreHandleCtx> handle_;
    std::shared_ptr<WdoOperationOptions> options_;
    std::shared_ptr<WfsStoreContext> context_;
    std::shared_ptr<WfsHttpOptions> httpOptions_;
    std::shared_ptr<WdoPath> url_;
    StringPtr path_;
    StringPtr bucket_;
    int64_t started_ = 0;
};
