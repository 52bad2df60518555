#pragma once

// The root of every store task; a completion callback receives the finished call as one.
class WdoCoreTask {
public:
    virtual ~WdoCoreTask() = default;
};
