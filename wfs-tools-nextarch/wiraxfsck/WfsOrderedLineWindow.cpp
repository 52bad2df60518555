#include "wfs-tools-nextarch/wiraxfsck/WfsOrderedLineWindow.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "coroutine/coro_io/thread_start.h"

namespace {

// The walking thread, once the window is full, waits until half of the lines held beyond
// those running are ready at the head: the other half still waits for workers meanwhile.
size_t batchOf(size_t running, size_t held) {
    if (running == 0) {
        throw std::invalid_argument("a line window holds at least one line");
    }
    if (held < running) {
        throw std::invalid_argument("a line window holds at least the lines it runs");
    }
    return std::max<size_t>(1, (held - running) / 2);
}

}  // namespace

WfsOrderedLineWindow::WfsOrderedLineWindow(size_t bound) : WfsOrderedLineWindow(bound, bound) {}

WfsOrderedLineWindow::WfsOrderedLineWindow(size_t running, size_t held)
    : running(running), bound(held), batch(batchOf(running, held)) {}

WfsOrderedLineWindow::~WfsOrderedLineWindow() {
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Lines not yet picked up are dropped; running ones are waited for, since their
        // work refers to the walker's state.
        waiting.clear();
        unstarted.clear();
        while (active > 0) {
            sleepFor(lock, Want::kAnyFinished, 0);
        }
        stopping = true;
    }
    workAvailable.notify_all();
    for (auto& worker : workers) {
        worker.join();
    }
}

bool WfsOrderedLineWindow::keysOverlap(const std::string& a, const std::string& b) {
    const std::string& shorter = a.size() <= b.size() ? a : b;
    const std::string& longer = a.size() <= b.size() ? b : a;
    // Keys in one walk mostly share a long head and differ near their ends: the last byte
    // the two would share tells most of them apart before the whole head is compared.
    if (!shorter.empty() && longer[shorter.size() - 1] != shorter.back()) {
        return false;
    }
    if (longer.compare(0, shorter.size(), shorter) != 0) {
        return false;
    }
    return longer.size() == shorter.size() || shorter.empty() || shorter.back() == '/' || longer[shorter.size()] == '/';
}

size_t WfsOrderedLineWindow::finishedHead(size_t limit) const {
    size_t count = 0;
    while (count < limit && count < held.size() && held[count]->done) {
        ++count;
    }
    return count;
}

bool WfsOrderedLineWindow::walkerWakes() const {
    switch (want) {
        case Want::kNothing:
            return false;
        case Want::kAnyFinished:
            return true;
        case Want::kHeadReady:
            return finishedHead(headReady) >= headReady;
    }
    return false;
}

void WfsOrderedLineWindow::sleepFor(std::unique_lock<std::mutex>& lock, Want wanted, size_t count) {
    if (wanted == Want::kHeadReady && finishedHead(count) >= count) {
        return;
    }
    want = wanted;
    headReady = count;
    // The worker whose line answers the want clears it before waking this thread.
    walkerWanted.wait(lock, [&] { return want == Want::kNothing; });
}

void WfsOrderedLineWindow::showFinishedHead(std::unique_lock<std::mutex>& lock) {
    while (!held.empty() && held.front()->done) {
        auto line = std::move(held.front());
        held.pop_front();
        lock.unlock();
        // The lock is let go while the line shows itself, and retaken even when it throws.
        struct Relock {
            std::unique_lock<std::mutex>& lock;
            ~Relock() { lock.lock(); }
        } relock{lock};
        if (line->failure) {
            std::rethrow_exception(line->failure);
        }
        if (line->show) {
            line->show();
        }
    }
}

void WfsOrderedLineWindow::admit(std::unique_lock<std::mutex>& lock, const std::string* key) {
    while (true) {
        showFinishedHead(lock);
        const bool room = held.size() < bound;
        const bool clash = key != nullptr && std::any_of(held.begin(), held.end(), [&](const auto& line) {
                               return !line->done && keysOverlap(line->key, *key);
                           });
        if (room && !clash) {
            return;
        }
        if (!room) {
            sleepFor(lock, Want::kHeadReady, std::min(batch, held.size()));
        } else {
            sleepFor(lock, Want::kAnyFinished, 0);
        }
    }
}

void WfsOrderedLineWindow::submit(std::string key, Work work) {
    std::unique_lock<std::mutex> lock(mutex);
    admit(lock, &key);
    auto line = std::make_shared<Line>();
    line->key = std::move(key);
    line->work = std::move(work);
    held.push_back(line);
    waiting.push_back(std::move(line));
    most = std::max(most, held.size());
    // A sleeping worker not yet woken for an earlier waiting line takes this one; with none,
    // a new worker while fewer than `running` exist; else the first worker to finish.
    const bool wake = idleWorkers >= waiting.size();
    if (!wake && workers.size() < running) {
        std::thread worker;
        if (coro_io::start_thread(worker, [this] { workerLoop(); })) {
            if (workers.empty()) {
                // No worker could start: the walking thread runs the line itself, so the walk
                // goes on one line at a time.
                runOnWalker(lock);
                return;
            }
        } else {
            workers.push_back(std::move(worker));
        }
    }
    lock.unlock();
    if (wake) {
        workAvailable.notify_one();
    }
}

void WfsOrderedLineWindow::runOnWalker(std::unique_lock<std::mutex>& lock) {
    auto line = std::move(waiting.back());
    waiting.pop_back();
    Work work = std::move(line->work);
    line->work = nullptr;
    lock.unlock();
    runLine(lock, *line, std::move(work));
}

void WfsOrderedLineWindow::runLine(std::unique_lock<std::mutex>& lock, Line& line, Work work) {
    Show show;
    std::exception_ptr failure;
    try {
        show = work();
    } catch (...) {
        failure = std::current_exception();
    }
    // What the work holds ends here, outside the lock.
    work = nullptr;
    lock.lock();
    line.show = std::move(show);
    line.failure = failure;
    line.done = true;
}

void WfsOrderedLineWindow::submitStarted(std::string key, Start start) {
    std::unique_lock<std::mutex> lock(mutex);
    admit(lock, &key);
    auto line = std::make_shared<Line>();
    line->key = std::move(key);
    line->start = std::move(start);
    held.push_back(line);
    most = std::max(most, held.size());
    if (started >= running) {
        unstarted.push_back(std::move(line));
        return;
    }
    ++started;
    ++active;
    lock.unlock();
    begin(line);
}

void WfsOrderedLineWindow::begin(const std::shared_ptr<Line>& line) {
    Start start = std::move(line->start);
    line->start = nullptr;
    try {
        start([this, line](Show show, std::exception_ptr failure) {
            finishStarted(line, std::move(show), std::move(failure));
        });
    } catch (...) {
        finishStarted(line, Show(), std::current_exception());
    }
}

void WfsOrderedLineWindow::finishStarted(const std::shared_ptr<Line>& line, Show show, std::exception_ptr failure) {
    std::shared_ptr<Line> next;
    {
        std::lock_guard<std::mutex> lock(mutex);
        line->show = std::move(show);
        line->failure = std::move(failure);
        line->done = true;
        if (!unstarted.empty()) {
            next = std::move(unstarted.front());
            unstarted.pop_front();
        } else {
            --started;
            --active;
        }
        // Woken with the lock held: once it is let go, the walking thread may end the
        // window, and nothing here may touch it again.
        if (walkerWakes()) {
            want = Want::kNothing;
            walkerWanted.notify_one();
        }
    }
    if (next) {
        begin(next);
    }
}

void WfsOrderedLineWindow::submitShown(Show show) {
    std::unique_lock<std::mutex> lock(mutex);
    admit(lock, nullptr);
    auto line = std::make_shared<Line>();
    line->show = std::move(show);
    line->done = true;
    held.push_back(std::move(line));
    most = std::max(most, held.size());
    showFinishedHead(lock);
}

void WfsOrderedLineWindow::drain() {
    std::unique_lock<std::mutex> lock(mutex);
    while (true) {
        showFinishedHead(lock);
        if (held.empty()) {
            return;
        }
        sleepFor(lock, Want::kHeadReady, std::min(batch, held.size()));
    }
}

size_t WfsOrderedLineWindow::mostHeld() const {
    std::lock_guard<std::mutex> lock(mutex);
    return most;
}

void WfsOrderedLineWindow::workerLoop() {
    std::unique_lock<std::mutex> lock(mutex);
    bool wakeWalker = false;
    while (true) {
        if (waiting.empty()) {
            if (wakeWalker) {
                walkerWanted.notify_one();
                wakeWalker = false;
            }
            if (stopping) {
                return;
            }
            ++idleWorkers;
            workAvailable.wait(lock, [&] { return stopping || !waiting.empty(); });
            --idleWorkers;
            continue;
        }
        auto line = std::move(waiting.front());
        waiting.pop_front();
        Work work = std::move(line->work);
        line->work = nullptr;
        ++active;
        lock.unlock();
        // The walking thread is woken once this worker has its next line, so that the two
        // do not meet on the lock.
        if (wakeWalker) {
            walkerWanted.notify_one();
            wakeWalker = false;
        }
        runLine(lock, *line, std::move(work));
        --active;
        if (walkerWakes()) {
            want = Want::kNothing;
            wakeWalker = true;
        }
    }
}
