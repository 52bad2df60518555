#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Runs the lines of a walk on a few worker threads at once, while what each line prints is
// shown on the walking thread in the walk's own order. A line's work runs on a worker and
// returns what the line shows; that is run on the walking thread once every earlier line has
// shown its own. At most `bound` lines are held at any time (running or waiting to show), so
// memory stays bounded however long the walk is. Two lines whose keys name the same object,
// or one object inside the other ("a/b" and "a/b/c"), never run at once: the later one starts
// after the earlier one has finished, so it sees that one's effects as a one-at-a-time walk
// would.
class WfsOrderedLineWindow {
public:
    using Show = std::function<void()>;
    using Work = std::function<Show()>;

    explicit WfsOrderedLineWindow(size_t bound);
    // Waits for the lines still running; what they would show is dropped (call drain first).
    ~WfsOrderedLineWindow();
    WfsOrderedLineWindow(const WfsOrderedLineWindow&) = delete;
    WfsOrderedLineWindow& operator=(const WfsOrderedLineWindow&) = delete;

    // Adds a line that runs `work` on a worker. May first show earlier lines and wait until
    // the window has room and no held line's key overlaps `key`. An exception of `work` is
    // thrown again on the walking thread, in the line's turn.
    void submit(std::string key, Work work);
    // Adds a line that has nothing to run: `show` runs in its turn.
    void submitShown(Show show);
    // Shows every line added so far, waiting for those still running.
    void drain();

    // The most lines held at once so far.
    size_t mostHeld() const;

    static bool keysOverlap(const std::string& a, const std::string& b);

private:
    struct Line {
        std::string key;
        Work work;
        Show show;
        std::exception_ptr failure;
        bool done = false;
    };

    // Shows the finished lines at the head of the window; called and returning with the lock.
    void showFinishedHead(std::unique_lock<std::mutex>& lock);
    void admit(std::unique_lock<std::mutex>& lock, const std::string* key);
    void workerLoop();

    const size_t bound;
    mutable std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable lineFinished;
    std::deque<std::shared_ptr<Line>> held;     // in walk order, until shown
    std::deque<std::shared_ptr<Line>> waiting;  // not yet picked up by a worker
    size_t most = 0;
    bool stopping = false;
    std::vector<std::thread> workers;
};
