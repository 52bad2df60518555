/*
 * Gives the pseudo-header names their text and builds options from limits and time-outs.
 */
#include "wirax-store/core/http/WdoHttpClientOptions.h"

const std::string USER_AGENT_MODULE_KEY = "user-agent-module";
const std::string USER_AGENT_FEATURES_KEY = "user-agent-features";
const std::string USER_AGENT_EXTENDED_KEY = "user-agent-extended";

// Values are stored unchecked, times in ms; idle time-out, HTTPS and transport keep their in-class
// defaults.
WdoHttpClientOptions::WdoHttpClientOptions(int maxConnsPerHost, int retryCount, int64_t retryInterval, int64_t timeout,
                                           int64_t connectionTimeout)
    : maxConnsPerHost(maxConnsPerHost),
      retryCount(retryCount),
      retryInterval(retryInterval),
      timeout(timeout),
      connectionTimeout(connectionTimeout) {}
