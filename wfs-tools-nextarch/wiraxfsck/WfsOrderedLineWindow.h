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
// shown its own. At most `running` lines run at once and at most `held` are held at any time
// (running, waiting for a worker, or waiting to show), so memory stays bounded however long
// the walk is. Two lines whose keys name the same object, or one object inside the other
// ("a/b" and "a/b/c"), never run at once: the later one starts after the earlier one has
// finished, so it sees that one's effects as a one-at-a-time walk would.
//
// Lines held beyond those running keep the workers busy: a worker that finishes a line takes
// the next waiting one without sleeping, and the walking thread, once the window is full,
// sleeps until a batch of lines at its head can show rather than waking for every line. Each
// hand-off between threads is a wake-up of a sleeping thread, which costs a line about as
// much as one of its requests.
//
// The workers run wherever the operating system places them: they are made by the walking
// thread and keep the processors it may use. A line spends nearly all its time waiting for
// answers, and a worker kept on one processor could not move when another process takes it.
//
// A started line needs no worker: its work runs by itself (a task whose requests are awaited
// on the HTTP client's own threads) and says once, from whatever thread it ends on, what the
// line shows. At most `running` started lines run at once; when one finishes, the thread it
// finished on starts the next one waiting, so no thread sleeps or wakes per line but the
// walking thread, once per batch.
class WfsOrderedLineWindow {
public:
    using Show = std::function<void()>;
    using Work = std::function<Show()>;
    // What a started line calls once when it ends: what it shows, or its failure.
    using Finish = std::function<void(Show, std::exception_ptr)>;
    // Begins a started line's work, which ends by calling `finish`. It may throw only
    // before it has begun the work: the line then fails with that exception.
    using Start = std::function<void(Finish)>;

    // `bound` lines run at once, and no more are held.
    explicit WfsOrderedLineWindow(size_t bound);
    // `running` lines run at once, `held` (at least `running`) are held.
    WfsOrderedLineWindow(size_t running, size_t held);
    // Waits for the lines still running; what they would show is dropped (call drain first).
    ~WfsOrderedLineWindow();
    WfsOrderedLineWindow(const WfsOrderedLineWindow&) = delete;
    WfsOrderedLineWindow& operator=(const WfsOrderedLineWindow&) = delete;

    // Adds a line that runs `work` on a worker. May first show earlier lines and wait until
    // the window has room and no held line's key overlaps `key`. An exception of `work` is
    // thrown again on the walking thread, in the line's turn.
    void submit(std::string key, Work work);
    // Adds a started line: `start` is called once there is room for it (on the walking
    // thread, or on the thread an earlier started line finished on). The same order, keys
    // and failures as submit.
    void submitStarted(std::string key, Start start);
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
        Start start;
        Show show;
        std::exception_ptr failure;
        bool done = false;
    };

    // What the walking thread sleeps for: nothing (awake), any line finishing (a key clash),
    // or `headReady` finished lines at the head of the window.
    enum class Want { kNothing, kAnyFinished, kHeadReady };

    // Shows the finished lines at the head of the window; called and returning with the lock.
    void showFinishedHead(std::unique_lock<std::mutex>& lock);
    void admit(std::unique_lock<std::mutex>& lock, const std::string* key);
    // Sleeps until `want` holds (with `count` finished head lines for kHeadReady).
    void sleepFor(std::unique_lock<std::mutex>& lock, Want want, size_t count);
    // Whether a finished line answers what the walking thread sleeps for; with the lock.
    bool walkerWakes() const;
    // Finished lines at the head, at most `limit`; with the lock.
    size_t finishedHead(size_t limit) const;
    void workerLoop();
    // Runs the line just added to `waiting` on the walking thread (no worker could start);
    // called and returning with the lock.
    void runOnWalker(std::unique_lock<std::mutex>& lock);
    // Runs a line's work, on a worker or on the walking thread, and keeps what it shows or
    // its failure in the line, which is then done; called without the lock, returns with it.
    void runLine(std::unique_lock<std::mutex>& lock, Line& line, Work work);
    // Calls a started line's start; without the lock.
    void begin(const std::shared_ptr<Line>& line);
    // A started line has ended: marks it, wakes the walking thread if it waits for it, and
    // starts the next waiting started line; without the lock.
    void finishStarted(const std::shared_ptr<Line>& line, Show show, std::exception_ptr failure);

    const size_t running;
    const size_t bound;
    // Finished head lines the walking thread waits for when the window is full.
    const size_t batch;
    mutable std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable walkerWanted;
    std::deque<std::shared_ptr<Line>> held;       // in walk order, until shown
    std::deque<std::shared_ptr<Line>> waiting;    // not yet picked up by a worker
    std::deque<std::shared_ptr<Line>> unstarted;  // started lines waiting for room
    Want want = Want::kNothing;
    size_t headReady = 0;
    size_t idleWorkers = 0;  // workers asleep for lack of a waiting line
    size_t active = 0;       // lines running, on a worker or started
    size_t started = 0;      // started lines running
    size_t most = 0;
    bool stopping = false;
    std::vector<std::thread> workers;
};
