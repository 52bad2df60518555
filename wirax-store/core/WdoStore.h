#pragma once

// A store: one backend instance built from a store configuration by the create function
// its kind registered with the store repository. The store fronts derive from it.
class WdoStore {
public:
    virtual ~WdoStore() = default;
};
