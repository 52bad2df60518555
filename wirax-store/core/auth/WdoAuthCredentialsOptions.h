#pragma once

#include <cstdint>

// Per-request refresh options handed to a provider: force a fresh fetch, and the minimum
// age in milliseconds the held credentials must reach before a refresh contacts the source.
class WdoAuthCredentialsOptions {
public:
    virtual ~WdoAuthCredentialsOptions() = default;

    bool forceUpdate = false;
    int64_t intervalMillis = 60000;
};
