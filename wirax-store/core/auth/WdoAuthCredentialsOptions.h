#pragma once

#include <cstdint>
#include <memory>

class WdoAuthCredentials;

// Per-request refresh options handed to a provider: force a fresh fetch, and the minimum
// age in milliseconds the held credentials must reach before a refresh contacts the source.
class WdoAuthCredentialsOptions {
public:
    virtual ~WdoAuthCredentialsOptions() = default;

    bool forceUpdate = false;
    int64_t intervalMillis = 60000;
    // With forceUpdate: the record a service refused with a 403, the reason the refresh is
    // forced. While the provider still holds those keys it asks the source whatever the
    // interval; when it holds others (another request has refreshed them since) it hands
    // those out without asking. Null: a forced refresh with no refusal behind it, which the
    // interval spaces out.
    std::shared_ptr<WdoAuthCredentials> refusedCredentials;
};
