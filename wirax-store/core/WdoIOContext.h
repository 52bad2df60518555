#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "wirax-base/core/WcomExecutionQueue.h"

class WdoReader;
class WdoWriter;

// The state of one open stream that its IO calls share: the stream's reader or writer, its
// read/write identifier and its execution queue, which the first background IO call starts
// and the close call stops. Destroying the context neither stops nor joins the queue; a
// queued run holds the queue through its own references.
class WdoIOContext {
public:
    using Queue = WcomExecutionQueue<std::function<void()>>;

    WdoIOContext() = default;
    virtual ~WdoIOContext() = default;

    WdoIOContext(const WdoIOContext&) = delete;
    WdoIOContext& operator=(const WdoIOContext&) = delete;

    // The stream's queue, started on first use; nullptr once the queue has been stopped.
    std::shared_ptr<Queue> startedQueue();
    // Stops the queue at most once, then (with join) waits for the tasks accepted before; a
    // task of the queue itself (a queued close) does not wait for its own queue. True for the
    // call that stopped it.
    bool stopQueue(bool join = true);
    // Waits until the queue, once stopped, has run what it accepted; returns at once when
    // there is no queue or when called from the queue's own task.
    void joinQueue();
    // What a close does before it closes the stream: when a queue was started, stops it
    // (unless stopped already) and waits for what it accepted. A stream that never had a
    // queue is left without one, so a later background call may still start one.
    void drainQueue();

    std::shared_ptr<WdoReader> reader;
    std::shared_ptr<WdoWriter> writer;
    std::shared_ptr<std::string> uuid;
    bool queueStarted = false;
    bool queueStopped = false;
    uint64_t queueId = 0;

private:
    std::mutex queueMutex_;
    std::shared_ptr<Queue> queue_;
};
