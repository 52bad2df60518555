#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-store/core/WdoOptions.h"

// The transport an HTTP client sends through.
enum WdoHttpLibType : int32_t {
    WDO_HTTP_LIB_BRPC = 0,  // pooled HTTP/1.1 channels
    WDO_HTTP_LIB_CURL = 1,
    WDO_HTTP_LIB_CORO = 2,  // the default; any other value is treated like it
};

// Pseudo-headers a protocol layer puts into a request to shape the user agent; the
// transports recognise them in any letter case, fold them into "User-Agent" and never
// send them.
extern const std::string USER_AGENT_MODULE_KEY;    // replaces the product part
extern const std::string USER_AGENT_FEATURES_KEY;  // blank-separated words after the transport name
extern const std::string USER_AGENT_EXTENDED_KEY;  // appended after a blank

// The settings of one HTTP client: limits, retry policy, time-outs, transport, the
// connection group and proxy. Built and filled before the first request, then shared by
// the repository, the client and its transport; the only later write is the facade's
// switch of httpLib (one 32-bit store).
class WdoHttpClientOptions : public WdoOptions {
public:
    WdoHttpClientOptions() = default;
    WdoHttpClientOptions(int maxConnsPerHost, int retryCount, int64_t retryInterval, int64_t timeout,
                         int64_t connectionTimeout);
    ~WdoHttpClientOptions() override = default;

    // The options kind; the repository finds a kind's identity and creation functions by it.
    // Asked on every request: a text that lives as long as the record, never built per call.
    virtual const std::string& type() {
        static const std::string kind = "WdoHttpClient";
        return kind;
    }
    // Subclasses build richer keys from endpoints and credentials.
    virtual std::shared_ptr<std::string> getCacheKey() { return connectionGroup; }

    int32_t getMaxConnsPerHost() const { return maxConnsPerHost; }
    void setMaxConnsPerHost(int32_t v) { maxConnsPerHost = v; }
    int32_t getRetryCount() const { return retryCount; }
    void setRetryCount(int32_t v) { retryCount = v; }
    int64_t getRetryInterval() const { return retryInterval; }
    void setRetryInterval(int64_t v) { retryInterval = v; }
    int64_t getTimeout() const { return timeout; }
    void setTimeout(int64_t v) { timeout = v; }
    int64_t getConnectionTimeout() const { return connectionTimeout; }
    void setConnectionTimeout(int64_t v) { connectionTimeout = v; }
    int64_t getIdleTimeout() const { return idleTimeout; }
    void setIdleTimeout(int64_t v) { idleTimeout = v; }
    bool getEnableHttps() const { return enableHttps; }
    void setEnableHttps(bool v) { enableHttps = v; }
    bool getUploadAsyncEnable() const { return uploadAsyncEnable; }
    void setUploadAsyncEnable(bool v) { uploadAsyncEnable = v; }
    bool getDownloadAsyncEnable() const { return downloadAsyncEnable; }
    void setDownloadAsyncEnable(bool v) { downloadAsyncEnable = v; }
    bool getUploadSendFileEnable() const { return uploadSendFileEnable; }
    void setUploadSendFileEnable(bool v) { uploadSendFileEnable = v; }
    WdoHttpLibType getHttpLib() const { return httpLib; }
    void setHttpLib(WdoHttpLibType v) { httpLib = v; }
    std::shared_ptr<std::string> getConnectionGroup() const { return connectionGroup; }
    void setConnectionGroup(std::shared_ptr<std::string> v) { connectionGroup = std::move(v); }
    std::shared_ptr<std::string> getProxySource() const { return proxySource; }
    void setProxySource(std::shared_ptr<std::string> v) { proxySource = std::move(v); }
    std::shared_ptr<std::string> getProxyServices() const { return proxyServices; }
    void setProxyServices(std::shared_ptr<std::string> v) { proxyServices = std::move(v); }

private:
    int32_t maxConnsPerHost = 100;
    int32_t retryCount = 5;
    int64_t retryInterval = 500;  // ms, doubled after each attempt
    int64_t timeout = 30000;      // ms, whole request
    int64_t connectionTimeout = 5000;
    int64_t idleTimeout = 30000;
    bool enableHttps = false;
    bool uploadAsyncEnable = false;
    bool downloadAsyncEnable = false;
    bool uploadSendFileEnable = false;
    WdoHttpLibType httpLib = WDO_HTTP_LIB_CORO;
    std::shared_ptr<std::string> connectionGroup;
    std::shared_ptr<std::string> proxySource;
    std::shared_ptr<std::string> proxyServices;
};
