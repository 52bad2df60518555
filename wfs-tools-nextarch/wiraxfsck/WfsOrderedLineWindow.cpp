#include "wfs-tools-nextarch/wiraxfsck/WfsOrderedLineWindow.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

WfsOrderedLineWindow::WfsOrderedLineWindow(size_t bound) : bound(bound) {
    if (bound == 0) {
        throw std::invalid_argument("a line window holds at least one line");
    }
}

WfsOrderedLineWindow::~WfsOrderedLineWindow() {
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Lines not yet picked up are dropped; running ones are waited for, since their
        // work refers to the walker's state.
        waiting.clear();
        lineFinished.wait(lock, [&] {
            return std::all_of(held.begin(), held.end(), [](const auto& line) { return line->done || line->work; });
        });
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
    if (longer.compare(0, shorter.size(), shorter) != 0) {
        return false;
    }
    return longer.size() == shorter.size() || shorter.empty() || shorter.back() == '/' || longer[shorter.size()] == '/';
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
        lineFinished.wait(lock);
    }
}

void WfsOrderedLineWindow::submit(std::string key, Work work) {
    std::unique_lock<std::mutex> lock(mutex);
    admit(lock, &key);
    auto line = std::make_shared<Line>();
    line->key = std::move(key);
    line->work = std::move(work);
    held.push_back(line);
    waiting.push_back(line);
    most = std::max(most, held.size());
    if (workers.size() < bound) {
        workers.emplace_back([this] { workerLoop(); });
    }
    lock.unlock();
    workAvailable.notify_one();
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
        lineFinished.wait(lock);
    }
}

size_t WfsOrderedLineWindow::mostHeld() const {
    std::lock_guard<std::mutex> lock(mutex);
    return most;
}

void WfsOrderedLineWindow::workerLoop() {
    std::unique_lock<std::mutex> lock(mutex);
    while (true) {
        workAvailable.wait(lock, [&] { return stopping || !waiting.empty(); });
        if (waiting.empty()) {
            return;
        }
        auto line = std::move(waiting.front());
        waiting.pop_front();
        Work work = std::move(line->work);
        line->work = nullptr;
        lock.unlock();
        Show show;
        std::exception_ptr failure;
        try {
            show = work();
        } catch (...) {
            failure = std::current_exception();
        }
        work = nullptr;
        lock.lock();
        line->show = std::move(show);
        line->failure = failure;
        line->done = true;
        lineFinished.notify_all();
    }
}
