#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tavlon::lorvane {
class QBXClient;
}
class WdoQbxOptions;
class WdoAuthCredentials;
class WdoAuthCredentialsProvider;
class WdoAuthCredentialsProviderOptions;

// One table of the wide-table service kept as a key-value store: one row per key, primary
// key "PK_FILE_IDENTIFIER" (binary), one binary column "VALUE". This is the boundary of the
// wide-table client: every exception the client raises, also while a client is rebuilt,
// ends here as a code (0 success, 4301 failure, 4302 a condition the service refused), and
// nothing throws out of it.
//
// Each operation is tried up to 10 times within its deadline: after a failed attempt it
// rebuilds the client (with fresh temporary keys when the service refused the held ones with
// a 403, with the provider's held keys after any other failure) and sleeps a growing random
// pause — but not after the last attempt, and never past the deadline. A refusal no
// resend changes (WdoHttpErrorMapping::isFinalRefusalStatus, but for the service's
// throttling) ends the operation; with temporary keys a 403 is tried once more, after the
// refresh. The client's own
// retries are off and its timeouts are cut to fit the deadline, so one operation, all
// attempts included, ends within the deadline.
//
// "-" and "." in the configured table name become "_"; a name that holds either also gets
// a suffix derived from the whole name, so "a-b" and "a.b" are different tables.
// One thread at a time.
class WdcQbxClient {
public:
    using StringPtr = std::shared_ptr<std::string>;

    static constexpr int32_t kOk = 0;
    static constexpr int32_t kFailed = 4301;
    static constexpr int32_t kConditionFailed = 4302;
    static constexpr int kMaxAttempts = 10;
    static constexpr int64_t kDefaultDeadlineMillis = 50000;
    // A failed call's outcome inside one operation, never returned by it (it returns 4301):
    // a refusal no resend changes, and one that is a 403. Each attempt returns its own
    // outcome, so a refusal met on the way (a refused condition read back) decides nothing.
    static constexpr int32_t kRefused = -4301;
    static constexpr int32_t kForbidden = -4303;

    // deadlineMillis bounds every operation, all attempts and pauses included; init refuses
    // a value <= 0.
    WdcQbxClient(std::shared_ptr<WdoQbxOptions> options, StringPtr tableName,
                 int64_t deadlineMillis = kDefaultDeadlineMillis);
    ~WdcQbxClient();

    WdcQbxClient(const WdcQbxClient&) = delete;
    WdcQbxClient& operator=(const WdcQbxClient&) = delete;

    // Credentials fetched, client built and the table present (created when missing).
    bool init();

    // On 0 value holds the row's value, or is emptied when there is no row.
    int32_t get(const StringPtr& key, StringPtr& value);
    int32_t put(const StringPtr& key, const StringPtr& value);
    // Writes only when no row with the key exists; 4302 when one does. A retry refused in
    // any way that then finds the very value this call wrote (an earlier attempt landed but
    // its answer was lost) is success, so values should be unique to their writer.
    int32_t forbidOverwritePut(const StringPtr& key, const StringPtr& value);
    int32_t update(const StringPtr& key, const StringPtr& value);
    int32_t remove(const StringPtr& key);
    // Deletes the row only while it holds exactly expected; 4302 when it is absent or holds
    // another value. A retry refused in any way that then finds no row is success.
    int32_t removeIfValue(const StringPtr& key, const StringPtr& expected);
    int32_t createTable();
    int32_t deleteTable();

    // The name the service knows the table by.
    const std::string& getTableName() const { return tableName; }
    static std::string serviceTableName(const std::string& configured);

private:
    int32_t retry(const std::function<int32_t()>& attempt);
    // One call to the client; every exception becomes 4301, 4302 for a refused condition, or
    // kRefused / kForbidden for a refusal no resend changes.
    int32_t guarded(const char* what, const StringPtr& key, const std::function<void()>& call);
    int32_t getOnce(const StringPtr& key, StringPtr& value);
    // How a rebuild of the client takes its keys: as they are, the provider's held ones after
    // a failure that new keys cannot cure, or fresh ones after the service refused those held.
    enum class Refresh { kNone, kAfterFailure, kKeysRefused };
    // With refused, a refresh forced by the service's refusal of the keys signed with.
    void fetchCredentials(bool refused);
    void buildClient(Refresh refresh);
    int32_t requestTimeoutMillis() const;
    int32_t connectTimeoutMillis() const;
    int64_t attemptBoundMillis() const;

    std::shared_ptr<WdoQbxOptions> options;
    std::string tableName;
    int64_t deadlineMillis;
    std::shared_ptr<tavlon::lorvane::QBXClient> client;
    std::string accessKeyId;
    std::string accessKeySecret;
    std::string securityToken;
    // The record the keys above were taken from, named to the provider when they are refused.
    std::shared_ptr<WdoAuthCredentials> signingCredentials;
    std::shared_ptr<WdoAuthCredentialsProvider> credentialsProvider;
    std::shared_ptr<WdoAuthCredentialsProviderOptions> providerOptions;
};
