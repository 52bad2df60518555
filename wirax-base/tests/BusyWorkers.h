#pragma once

#include <gtest/gtest.h>

#include <latch>
#include <memory>

#include "wirax-base/core/WcomTaskRuntime.h"

// Occupies every worker of the task runtime until released (at the latest when it goes out
// of scope), so that whatever is started meanwhile stays pending. The latches live as long
// as the workers' jobs hold them, not only as long as this object.
class WcomBusyWorkers {
public:
    WcomBusyWorkers() : state_(std::make_shared<State>(WcomTaskRuntime::getConcurrency())) {
        for (int i = 0; i < WcomTaskRuntime::getConcurrency(); ++i) {
            EXPECT_TRUE(WcomTaskRuntime::instance().post([state = state_] {
                state->started.count_down();
                state->release.wait();
            }));
        }
        state_->started.wait();
    }
    ~WcomBusyWorkers() { release(); }
    WcomBusyWorkers(const WcomBusyWorkers&) = delete;
    WcomBusyWorkers& operator=(const WcomBusyWorkers&) = delete;

    void release() {
        if (!released_) {
            released_ = true;
            state_->release.count_down();
        }
    }

private:
    struct State {
        explicit State(int workers) : started(workers) {}
        std::latch started;
        std::latch release{1};
    };
    std::shared_ptr<State> state_;
    bool released_ = false;
};
