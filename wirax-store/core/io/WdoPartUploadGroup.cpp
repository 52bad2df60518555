/*
 * Runs the parts of one multipart upload in the background while bounding how many are unfinished.
 * submitTask lists a task, then starts it on the coroutine controller, the thread pool or, failing
 * both, the calling thread. The task awaits the group's sender, stores its outcome and reports
 * through finish, which updates the group's count and wakes anyone waiting. The group owns its
 * tasks and they point back weakly, so no ownership cycle forms. The task list is walked without
 * the mutex when waiting for completion, so that belongs on the submitting thread, after the last
 * hand-over.
 */
#include "wirax-store/core/io/WdoPartUploadGroup.h"

#include <chrono>
#include <thread>
#include <utility>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFixedThreadPool.h"

namespace {

std::string orNull(const std::shared_ptr<std::string>& text) { return text ? *text : std::string("<null>"); }

// Delayed submissions of the whole process; only every fifth is logged so a writer that
// outruns its uploads does not flood the log.
std::atomic<int64_t> delayedSubmissions{0};

}  // namespace

WdoPartUploadTask::WdoPartUploadTask(int32_t partNumber, int64_t length, std::shared_ptr<std::string> uploadId,
                                     std::weak_ptr<WdoPartUploadGroup> group)
    : group_(std::move(group)), partNumber_(partNumber), length_(length), uploadId_(std::move(uploadId)) {}

// Blocks the calling thread until the coroutine has ended. Nothing is returned: the outcome is
// read from the task's own fields.
void WdoPartUploadTask::doRun() { fluxcoro::coro::syncAwait(asyncDoRun()); }

fluxcoro::coro::Lazy<void> WdoPartUploadTask::asyncDoRun() {
    // The strong reference lives in the coroutine frame, so the group outlives the suspension in
    // its sender and the raw pointer given to finish stays valid.
    auto group = group_.lock();
    if (!group) {
        LOG(WARNING) << "Task group has already been released, just abort this task";
        errorMessage_ = std::make_shared<std::string>("Task group has already been released");
        errorCode_.store(kGroupReleased, std::memory_order_release);
        // No group is left to count this part, so the waiter is woken directly instead of through
        // finish.
        notify();
        co_return;
    }
    VLOG(99) << "Upload part  " << partNumber_ << " of " << orNull(group->path_) << ", upload id " << orNull(uploadId_);
    if (!uploadId_ || uploadId_->empty()) {
        LOG(WARNING) << "Failed to upload part, uploadId could not be null.";
        // The message is written before the release store of the code; a reader that sees a
        // nonzero code through getErrorCode therefore sees the message too. The other failure
        // paths keep the same order.
        errorMessage_ = std::make_shared<std::string>("Failed to upload part, uploadId could not be null.");
        errorCode_.store(kNoUploadId, std::memory_order_release);
        finish(false, group.get());
        co_return;
    }
    WdoPartSendResult result;
    try {
        result = co_await group->sender_(shared_from_this());
    } catch (const std::exception& error) {
        // An exception becomes an ordinary failure code so that the task still reaches finish.
        // Otherwise the part would go on occupying a place under the bound and its waiter would
        // sit out the full wait.
        result.code = WdoPartUploadGroup::kWaitFailed;
        result.message = std::make_shared<std::string>(error.what());
    }
    if (result.code != 0) {
        errorMessage_ = result.message ? result.message : std::make_shared<std::string>("<null>");
        errorCode_.store(result.code, std::memory_order_release);
        finish(false, group.get());
        co_return;
    }
    auto info = std::make_shared<WdoObjectPartInfo>();
    info->partNumber = partNumber_;
    info->size = length_;
    info->etag = result.etag;
    // Published before finish stores succeeded_ with release order, so whoever sees isSucceeded()
    // return true can read the record.
    partInfo_ = std::move(info);
    VLOG(99) << "Successfully upload part " << partNumber_ << " of " << orNull(group->path_) << ", upload id "
             << orNull(uploadId_) << ", length " << length_;
    finish(true, group.get());
}

void WdoPartUploadTask::finish(bool succeeded, WdoPartUploadGroup* group) {
    succeeded_.store(succeeded, std::memory_order_release);
    // The group is told before the waiter wakes, so when waitFor returns because the part ended,
    // the part already counts as finished.
    group->markFinished(partNumber_, succeeded);
    notify();
}

void WdoPartUploadTask::notify() {
    {
        // The flag changes under the mutex, so a waiter cannot test it, find it false and then
        // miss the notification. It is never reset, so a wait begun after the end returns at once.
        std::lock_guard<std::mutex> lock(waitMutex_);
        notified_ = true;
    }
    waitCond_.notify_all();
}

bool WdoPartUploadTask::waitFor(int64_t milliseconds) {
    std::unique_lock<std::mutex> lock(waitMutex_);
    // wait_for gives the predicate's value, hence the negation: true means the time ran out with
    // the task still running.
    return !waitCond_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return notified_; });
}

WdoPartUploadGroup::WdoPartUploadGroup(std::shared_ptr<std::string> path, Settings settings, Sender sender)
    : path_(std::move(path)),
      settings_(std::move(settings)),
      sender_(std::move(sender)),
      fileController_(std::make_shared<WcomCoroutineController::FileLevelController>()) {}

void WdoPartUploadGroup::markFinished(int32_t partNumber, bool succeeded) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A failed part is marked finished as well, so it frees its place under the bound; the
        // failure itself goes into anyTaskFailed_, which stays set once raised.
        finishedParts_[partNumber] = true;
    }
    partEnded_.notify_all();
    if (!succeeded) anyTaskFailed_.exchange(true, std::memory_order_acq_rel);
}

// Takes mutex_, which is not recursive, so it must not be called with that mutex held. With 7
// parts listed and 4 of them finished it gives 3.
int32_t WdoPartUploadGroup::getUnfinishedTasks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int32_t>(tasks_.size()) - static_cast<int32_t>(finishedParts_.size());
}

void WdoPartUploadGroup::submitTask(const std::shared_ptr<WdoPartUploadTask>& task) {
    {
        // A part number handed over again counts as unfinished until its new task ends.
        std::lock_guard<std::mutex> lock(mutex_);
        finishedParts_.erase(task->getPartNumber());
        tasks_.push_back(task);
    }
    VLOG(99) << "Submit kvy upload task for part number " << task->getPartNumber() << ", length " << task->getLength();
    const int64_t start = CommonTimer::currentTimeMillis();
    // Both ways of running parts are held to the writer's bound on unfinished parts: each
    // part holds its bytes (an in-memory part its page) until its upload ends, so without
    // the bound a writer that outruns the network would hold as many parts as the process-wide
    // coroutine limit lets run.
    const bool coroutines = settings_.async && settings_.controller;
    // Async mode without a controller falls back to the pool. With neither present the part is
    // sent on this thread at once, whatever the bound.
    const bool runner = coroutines || settings_.pool;
    bool slept = false;
    while (true) {
        // The new task is already listed and counts itself. With a maximum of 10 and 10 earlier
        // parts unfinished the count is 11 and the hand-over waits; when one ends, 10 <= 10 lets
        // it start.
        if (getUnfinishedTasks() <= settings_.maxPendingTasks && runner) {
            // The counter moves only for submissions that had to wait, so the 1st, 6th and 11th of
            // those are logged.
            if (slept && delayedSubmissions.fetch_add(1) % 5 == 0) {
                LOG(INFO) << "Unfinished upload task number exceeds max number " << settings_.maxPendingTasks
                          << ", waited for " << CommonTimer::currentTimeMillis() - start
                          << "ms before uploading part number " << task->getPartNumber();
            }
            if (coroutines) {
                // Set before the coroutine is started, since the sender may look at it. Parts run
                // on the pool or on this thread keep the default, false.
                task->setSendfile(settings_.sendfile);
                settings_.controller->upload(task->asyncDoRun(), task, fileController_);
            } else {
                settings_.pool->submit(task);
            }
            return;
        }
        // Checked after the bound, so a place that frees up at the last moment still sends the
        // part to the background. The time runs from the start of the call, not from the latest
        // wake-up.
        if (!runner || CommonTimer::currentTimeMillis() - start > settings_.fallbackMillis) {
            if (runner) {
                LOG(INFO) << "Wait for async upload timeout, will do sync upload for part number "
                          << task->getPartNumber();
            }
            if (!task->isSkip()) task->doRun();
            return;
        }
        slept = true;
        // Woken as soon as a part ends; the poll interval only bounds the wait.
        std::unique_lock<std::mutex> lock(mutex_);
        // Repeats the count instead of calling getUnfinishedTasks, which would lock the mutex
        // already held here. With the default interval of 10000 microseconds the fallback time is
        // looked at again at least about every 10 ms.
        partEnded_.wait_for(lock, std::chrono::microseconds(settings_.pollMicros), [this] {
            return static_cast<int32_t>(tasks_.size()) - static_cast<int32_t>(finishedParts_.size()) <=
                   settings_.maxPendingTasks;
        });
    }
}

bool WdoPartUploadGroup::waitForTasksComplete(std::string& message) {
    auto failed = [&](const std::shared_ptr<WdoPartUploadTask>& task) {
        // The acquire load of the code comes first; only a nonzero code makes the message ready to
        // read.
        if (task->getErrorCode() == 0) return false;
        message = orNull(task->getErrorMessage());
        LOG(WARNING) << "Task failed for part number " << task->getPartNumber() << ", error " << message;
        return true;
    };
    for (const auto& task : tasks_) {
        if (failed(task)) return false;
        if (task->isSucceeded()) continue;
        // The limit applies to each part in turn, not to the whole call: with the default 600000
        // ms, three slow parts could hold the caller for close to 30 minutes.
        if (task->waitFor(settings_.partWaitMillis)) {
            message = "Wait upload timeout for part number " + std::to_string(task->getPartNumber()) +
                      " for kvy path " + orNull(path_);
            LOG(WARNING) << message;
            return false;
        }
        // The part ended while it was waited for: it may have ended in failure.
        if (failed(task)) return false;
        VLOG(99) << "Task completed for part number " << task->getPartNumber() << " for kvy path " << orNull(path_);
    }
    return true;
}

// First means first in hand-over order, not the earliest to fail. A task still running has code 0
// and is passed over.
std::shared_ptr<WdoPartUploadTask> WdoPartUploadGroup::firstFailedTask() const {
    for (const auto& task : tasks_) {
        if (task->getErrorCode() != 0) return task;
    }
    return nullptr;
}
