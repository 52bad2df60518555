#pragma once

// The state of one open stream that its IO calls share; each store front derives its own.
class WdoIOContext {
public:
    virtual ~WdoIOContext() = default;
};
