#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-base/core/WcomCoroutineController.h"
#include "wirax-base/core/WcomRunnable.h"
#include "wirax-store/core/WdoObjectPartInfo.h"

class WcomFixedThreadPool;
class WdoPartUploadGroup;

// What sending one part came to: code 0 with the part's ETag, or a code and a message.
struct WdoPartSendResult {
    int32_t code = 0;
    std::shared_ptr<std::string> message;
    std::shared_ptr<std::string> etag;
};

// One part of a multipart upload, run once in the background by its group. A writer's kind
// of part (a local file, a memory page ...) derives from it and keeps its source beside these
// fields; the group's sender hook does the sending. The outcome (error code and message, or
// the part record) is stored before the group hears of it and before the waiter wakes, so
// whoever sees either also sees the outcome.
class WdoPartUploadTask : public WcomRunnable, public std::enable_shared_from_this<WdoPartUploadTask> {
public:
    // The group's owner has gone before the task ran.
    static constexpr int32_t kGroupReleased = 23001;
    // A part handed over without an upload id; it is a failure like any other, so the
    // completion never lists a part that was not sent.
    static constexpr int32_t kNoUploadId = 30005;

    WdoPartUploadTask(int32_t partNumber, int64_t length, std::shared_ptr<std::string> uploadId,
                      std::weak_ptr<WdoPartUploadGroup> group);
    ~WdoPartUploadTask() override = default;

    // Sends the part through the group's sender and records the outcome.
    fluxcoro::coro::Lazy<void> asyncDoRun();
    // asyncDoRun to its end on the calling thread.
    void doRun() override;

    // Waits up to `milliseconds` for the task to end; true when it timed out.
    bool waitFor(int64_t milliseconds);

    int32_t getPartNumber() const { return partNumber_; }
    int64_t getLength() const { return length_; }
    const std::shared_ptr<std::string>& getUploadId() const { return uploadId_; }
    int32_t getErrorCode() const { return errorCode_.load(std::memory_order_acquire); }
    const std::shared_ptr<std::string>& getErrorMessage() const { return errorMessage_; }
    const std::shared_ptr<WdoObjectPartInfo>& getPartInfo() const { return partInfo_; }
    bool isSucceeded() const { return succeeded_.load(std::memory_order_acquire); }
    bool isSendfile() const { return sendfile_; }
    void setSendfile(bool sendfile) { sendfile_ = sendfile; }

private:
    void finish(bool succeeded, WdoPartUploadGroup* group);
    void notify();

    std::weak_ptr<WdoPartUploadGroup> group_;
    int32_t partNumber_;
    int64_t length_;
    std::shared_ptr<std::string> uploadId_;
    std::atomic<int32_t> errorCode_{0};
    std::shared_ptr<std::string> errorMessage_;
    std::shared_ptr<WdoObjectPartInfo> partInfo_;
    std::atomic<bool> succeeded_{false};
    bool sendfile_ = false;
    std::mutex waitMutex_;
    std::condition_variable waitCond_;
    bool notified_ = false;
};

// The background uploads of one writer's parts. The writer's thread hands parts over in
// order (submit), polls for failures (anyTaskFailed) and at close waits for them all
// (waitForTasksComplete); the parts run on the upload coroutine controller or on the upload
// thread pool, either way with a bound on the unfinished parts of this writer: a hand-over
// beyond it waits for a part to end, and after the fallback time the writer sends the part
// itself. How a part is sent is the owner's hook, so writers of different kinds share the
// bookkeeping. Always held by a shared pointer (tasks reach it through weak references).
class WdoPartUploadGroup : public std::enable_shared_from_this<WdoPartUploadGroup> {
public:
    // Sends one part; never throws. Runs on whatever thread runs the task.
    using Sender = std::function<fluxcoro::coro::Lazy<WdoPartSendResult>(std::shared_ptr<WdoPartUploadTask> task)>;

    struct Settings {
        bool async = true;     // on the coroutine controller, else on the thread pool
        bool sendfile = true;  // parts started on the controller may be sent straight from their file
        int32_t maxPendingTasks = 10;
        int64_t fallbackMillis = 60000;  // held back this long: the writer sends the part itself
        int64_t partWaitMillis = 600000;
        int64_t pollMicros = 10000;
        std::shared_ptr<WcomCoroutineController> controller;
        std::shared_ptr<WcomFixedThreadPool> pool;
    };
    // Why waitForTasksComplete stopped: status code 30005 with the message.
    static constexpr int32_t kWaitFailed = 30005;

    WdoPartUploadGroup(std::shared_ptr<std::string> path, Settings settings, Sender sender);

    // Lists the task and starts it. The task must have been made for this group.
    void submitTask(const std::shared_ptr<WdoPartUploadTask>& task);
    // Listed tasks that have not finished.
    int32_t getUnfinishedTasks();
    // Waits for the tasks in hand-over order; false at the first failed or timed-out one,
    // with its message. A task failing while it is waited for is not reported here: the
    // owner looks at every task's code afterwards.
    bool waitForTasksComplete(std::string& message);
    bool anyTaskFailed() const { return anyTaskFailed_.load(std::memory_order_acquire); }
    // The first listed task with an error code, if any.
    std::shared_ptr<WdoPartUploadTask> firstFailedTask() const;
    const std::vector<std::shared_ptr<WdoPartUploadTask>>& getTasks() const { return tasks_; }
    const std::shared_ptr<std::string>& getPath() const { return path_; }

private:
    friend class WdoPartUploadTask;

    void markFinished(int32_t partNumber, bool succeeded);

    std::shared_ptr<std::string> path_;
    Settings settings_;
    Sender sender_;
    std::vector<std::shared_ptr<WdoPartUploadTask>> tasks_;
    std::unordered_map<int32_t, bool> finishedParts_;
    std::mutex mutex_;
    // Signalled whenever a part ends, for a writer held back by the bound.
    std::condition_variable partEnded_;
    std::atomic<bool> anyTaskFailed_{false};
    std::shared_ptr<WcomCoroutineController::FileLevelController> fileController_;
};
