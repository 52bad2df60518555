#include "wirax-cloud/core/meta/WdcQbxClient.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomRandom.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_client.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_exception.h"
#include "wirax-cloud/core/qbx/coreimpl/retry_strategy.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoQbxOptions.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/auth/WdoAuthCredentialsProvider.h"
#include "wirax-store/core/auth/WdoCloudAuthService.h"
#include "wirax-store/core/http/WdoHttpErrorMapping.h"

using namespace tavlon::lorvane;

namespace {

const std::string kKeyColumn = "PK_FILE_IDENTIFIER";
const std::string kValueColumn = "VALUE";
const std::string kConditionCheckFail = "QBXConditionCheckFail";

// The key as log text: up to its first NUL, "<null>" when absent.
std::string keyText(const WdcQbxClient::StringPtr& key) {
    if (!key) return "<null>";
    return std::string(key->c_str());
}

PrimaryKey rowKey(const std::string& key) {
    PrimaryKey primaryKey;
    primaryKey.AddPrimaryKeyColumn(kKeyColumn, PrimaryKeyValue(Blob(key)));
    return primaryKey;
}

std::string copyOf(const std::shared_ptr<std::string>& text) { return text ? *text : std::string(); }

}  // namespace

WdcQbxClient::WdcQbxClient(std::shared_ptr<WdoQbxOptions> options, StringPtr tableName, int64_t deadlineMillis)
    : options(std::move(options)), tableName(serviceTableName(copyOf(tableName))), deadlineMillis(deadlineMillis) {}

WdcQbxClient::~WdcQbxClient() = default;

// Every client configured with one lock-table setting must lock in one table, so the rewriting
// is the plain one that any such client applies: "-" and "." become "_".
std::string WdcQbxClient::serviceTableName(const std::string& configured) {
    std::string name = configured;
    std::replace(name.begin(), name.end(), '-', '_');
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

// The client's own retries are off (this loop retries), and its timeouts leave room for
// several attempts inside the deadline.
int32_t WdcQbxClient::requestTimeoutMillis() const {
    return static_cast<int32_t>(std::clamp<int64_t>(deadlineMillis / 4, 1, 10000));
}
int32_t WdcQbxClient::connectTimeoutMillis() const {
    return static_cast<int32_t>(std::clamp<int64_t>(deadlineMillis / 8, 1, 2000));
}
// The longest one attempt can take: the wait for a connection and the connect, then the
// request.
int64_t WdcQbxClient::attemptBoundMillis() const { return 2 * connectTimeoutMillis() + requestTimeoutMillis(); }

// Without a record from the provider the keys stay as they are.
void WdcQbxClient::fetchCredentials(bool refused) {
    if (!credentialsProvider) return;
    auto credentialOptions = std::make_shared<WdoAuthCredentialsOptions>();
    credentialOptions->forceUpdate = refused;
    credentialOptions->intervalMillis = 60000;
    if (refused) credentialOptions->refusedCredentials = signingCredentials;
    auto credentials = credentialsProvider->getCredentials(std::make_shared<WdoHandleCtx>(), credentialOptions);
    if (credentials) {
        signingCredentials = credentials;
        accessKeyId = copyOf(credentials->accessKeyId);
        accessKeySecret = copyOf(credentials->accessKeySecret);
        securityToken = copyOf(credentials->securityToken);
    }
}

void WdcQbxClient::buildClient(Refresh refresh) {
    // Temporary keys the service refused are fetched afresh. After any other failure new keys
    // cannot help, and the provider hands out the keys it holds (those another client may have
    // fetched since), without asking the source.
    if (refresh != Refresh::kNone && providerOptions && providerOptions->type() == "STS") {
        fetchCredentials(refresh == Refresh::kKeysRefused);
    }
    ClientConfiguration configuration;
    configuration.RequestTimeoutInMS = requestTimeoutMillis();
    configuration.ConnectTimeoutInMS = connectTimeoutMillis();
    configuration.RetryMaxTimes = 0;
    client = std::make_shared<QBXClient>(copyOf(options->getEndpoint()), copyOf(options->getInstance()),
                                         Credential(accessKeyId, accessKeySecret, securityToken), configuration);
}

bool WdcQbxClient::init() {
    if (deadlineMillis <= 0) {
        LOG(ERROR) << "Refused wide-table operation deadline " << deadlineMillis << " ms for table " << tableName;
        return false;
    }
    if (!options) {
        LOG(ERROR) << "get credential failed when init qbx client, no wide-table options";
        return false;
    }
    try {
        providerOptions = options->getCredentialsProviderOptions();
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto& service = WdoStoreCore::getInstance().getCloudAuthService();
        credentialsProvider = service->getRepository()->getCredentialProvider(ctx, providerOptions);
        if (!ctx->isOk() || !credentialsProvider) {
            auto status = ctx->getStatus();
            auto message = status ? status->message : nullptr;
            LOG(ERROR) << "get credential failed when init qbx client, "
                       << (message && !message->empty() ? *message : std::string("<null>"));
            return false;
        }
        fetchCredentials(false);
        buildClient(Refresh::kNone);
    } catch (const std::exception& e) {
        LOG(WARNING) << "Failed to build the wide-table client of table " << tableName << ": " << e.what();
        return false;
    } catch (...) {
        LOG(WARNING) << "Failed to build the wide-table client of table " << tableName << ": unknown exception";
        return false;
    }
    if (createTable() != kOk) return false;
    LOG(INFO) << "init QbxClient successful";
    return true;
}

namespace {

// How a failed call the service answered ends its operation: a refusal no resend changes
// (the request's own form, or a 403 other than the service's throttling, which passes with
// time and which the strategy of the client's own retries tells apart) ends it; anything
// else is tried again. The service throttles with a 403 only: a refusal of the request's
// form stays final whatever code it carries.
int32_t failureOf(const tavlon::lorvane::QBXException& e) {
    const int32_t status = e.GetHttpStatus();
    if (!WdoHttpErrorMapping::isFinalRefusalStatus(status)) return WdcQbxClient::kFailed;
    if (status != 403) return WdcQbxClient::kRefused;
    const tavlon::lorvane::VelbustRetryStrategy strategy(0, 0);
    if (strategy.IsErrorRetriable(tavlon::lorvane::Error(e.GetErrorCode(), e.GetMessage()), status, true)) {
        return WdcQbxClient::kFailed;
    }
    return WdcQbxClient::kForbidden;
}

// Whether an attempt's outcome is a refusal: the refused condition, or one no resend changes.
// After an earlier send that may have landed, any of them may meet that send's own write.
bool isRefusal(int32_t code) {
    return code == WdcQbxClient::kConditionFailed || code == WdcQbxClient::kRefused || code == WdcQbxClient::kForbidden;
}

}  // namespace

int32_t WdcQbxClient::retry(const std::function<int32_t()>& attempt) {
    const auto start = std::chrono::steady_clock::now();
    const auto elapsedMillis = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    int32_t code = kFailed;
    int tries = 0;
    bool forbiddenBefore = false;  // an earlier attempt was answered with a final 403
    for (tries = 1; tries <= kMaxAttempts; ++tries) {
        code = attempt();
        if (code == kOk || code == kConditionFailed) return code;
        LOG(INFO) << "Error code:" << code << ", do Qbx Client retry " << tries;
        if (tries == kMaxAttempts) break;
        // Fresh temporary keys may cure one 403 (they may have run out); nothing cures the rest.
        if (code == kRefused) break;
        if (code == kForbidden) {
            if (forbiddenBefore || !providerOptions || providerOptions->type() != "STS") break;
            forbiddenBefore = true;
        }
        // Another attempt only when it can end before the deadline. Fetching fresh keys takes
        // time of its own, so the room is measured again once the client is rebuilt, before
        // the pause.
        const auto room = [&] { return deadlineMillis - elapsedMillis() - attemptBoundMillis(); };
        if (room() < 0) break;
        try {
            buildClient(code == kForbidden ? Refresh::kKeysRefused : Refresh::kAfterFailure);
            LOG(INFO) << "Refresh Qbx Client AK and Token successfully after retry " << tries;
        } catch (const std::exception& e) {
            // The next attempt runs on the previous client.
            LOG(WARNING) << "Failed to rebuild the wide-table client of table " << tableName << ": " << e.what();
        } catch (...) {
            LOG(WARNING) << "Failed to rebuild the wide-table client of table " << tableName << ": unknown exception";
        }
        const int64_t left = room();
        if (left < 0) break;
        const uint32_t pause = static_cast<uint32_t>(tries) * (thread_safe_rand_uint32() % 3000 + 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(pause, left)));
    }
    LOG(WARNING) << "Failed after Qbx Client retry  " << std::min(tries, kMaxAttempts) << " retries";
    // How a failure ended the loop stays inside this client.
    return code == kRefused || code == kForbidden ? kFailed : code;
}

int32_t WdcQbxClient::guarded(const char* what, const StringPtr& key, const std::function<void()>& call) {
    try {
        if (!client) throw QBXClientException("The client is not initialised.");
        call();
        return kOk;
    } catch (const QBXException& e) {
        LOG(WARNING) << "QBX " << what << " " << keyText(key) << " on table " << tableName << " failed " << e.what();
        return e.GetErrorCode() == kConditionCheckFail ? kConditionFailed : failureOf(e);
    } catch (const std::exception& e) {
        LOG(WARNING) << "QBX " << what << " " << keyText(key) << " on table " << tableName << " failed " << e.what();
        return kFailed;
    } catch (...) {
        LOG(WARNING) << "QBX " << what << " unknown exception: " << keyText(key) << " on table " << tableName;
        return kFailed;
    }
}

int32_t WdcQbxClient::createTable() {
    LOG(INFO) << "Create table " << tableName;
    CommonTimer timer;
    const int32_t code = retry([&] {
        try {
            if (!client) throw QBXClientException("The client is not initialised.");
            TableMeta meta(tableName);
            meta.AddPrimaryKeySchema(kKeyColumn, PKT_BINARY);
            client->CreateTable(
                std::make_shared<CreateTableRequest>(meta, ReservedThroughput(0, 0), TableOptions(-1, 100)));
            return kOk;
        } catch (const QBXException& e) {
            if (e.GetHttpStatus() == 409) return kOk;  // the table exists
            LOG(WARNING) << "Failed to create table " << tableName << " due to " << e.what();
            return failureOf(e);
        } catch (const std::exception& e) {
            LOG(WARNING) << "Failed to create table " << tableName << " due to " << e.what();
            return kFailed;
        } catch (...) {
            LOG(WARNING) << "Failed to create table due to unknown exception, table = " << tableName;
            return kFailed;
        }
    });
    if (code == kOk) LOG(INFO) << "Create table " << tableName << " successfully, dur " << timer.elapsed2();
    return code;
}

int32_t WdcQbxClient::deleteTable() {
    LOG(INFO) << "Delete table " << tableName;
    CommonTimer timer;
    const int32_t code = retry([&] {
        return guarded("deleteTable", nullptr,
                       [&] { client->DeleteTable(std::make_shared<DeleteTableRequest>(tableName)); });
    });
    if (code == kOk) LOG(INFO) << "Delete table " << tableName << " successfully, dur " << timer.elapsed2();
    return code;
}

int32_t WdcQbxClient::getOnce(const StringPtr& key, StringPtr& value) {
    return guarded("get", key, [&] {
        SingleRowQueryCriteria criteria(tableName, rowKey(*key));
        criteria.SetMaxVersions(1);
        auto result = client->GetRow(std::make_shared<GetRowRequest>(criteria));
        const auto& row = result->GetRow();
        if (!row) {
            value.reset();
            return;
        }
        for (const Column& column : row->GetColumns()) {
            if (column.GetName() == kValueColumn) {
                value = std::make_shared<std::string>(column.GetValue().AsBinary().GetValue());
                return;
            }
        }
        throw QBXClientException("Row has no VALUE column.");
    });
}

int32_t WdcQbxClient::get(const StringPtr& key, StringPtr& value) {
    LOG(INFO) << "Get " << keyText(key) << " from " << tableName;
    CommonTimer timer;
    const int32_t code = retry([&] { return getOnce(key, value); });
    if (code == kOk)
        LOG(INFO) << "Get " << keyText(key) << " from " << tableName << " successfully, dur " << timer.elapsed2();
    return code;
}

namespace {

std::shared_ptr<PutRowRequest> putRequest(const std::string& table, const std::string& key, const std::string& value,
                                          RowExistenceExpectation expectation) {
    RowPutChange change(table, rowKey(key));
    change.AddColumn(kValueColumn, ColumnValue(Blob(value)));
    change.SetCondition(Condition(expectation));
    return std::make_shared<PutRowRequest>(change);
}

}  // namespace

int32_t WdcQbxClient::put(const StringPtr& key, const StringPtr& value) {
    LOG(INFO) << "Put " << keyText(key) << " into " << tableName;
    CommonTimer timer;
    const int32_t code = retry(
        [&] { return guarded("put", key, [&] { client->PutRow(putRequest(tableName, *key, *value, IGNORE)); }); });
    if (code == kOk)
        LOG(INFO) << "Put " << keyText(key) << " into " << tableName << " successfully, dur " << timer.elapsed2();
    return code;
}

int32_t WdcQbxClient::update(const StringPtr& key, const StringPtr& value) {
    LOG(INFO) << "Update " << keyText(key) << " into " << tableName;
    CommonTimer timer;
    const int32_t code = retry(
        [&] { return guarded("update", key, [&] { client->PutRow(putRequest(tableName, *key, *value, IGNORE)); }); });
    if (code == kOk) {
        LOG(INFO) << "Update " << keyText(key) << " into " << tableName << " successfully, dur " << timer.elapsed2();
    }
    return code;
}

int32_t WdcQbxClient::forbidOverwritePut(const StringPtr& key, const StringPtr& value) {
    LOG(INFO) << "Put " << keyText(key) << " into " << tableName;
    CommonTimer timer;
    bool unanswered = false;  // an earlier attempt failed: it may have written the row
    const int32_t code = retry([&] {
        int32_t put =
            guarded("put", key, [&] { client->PutRow(putRequest(tableName, *key, *value, EXPECT_NOT_EXIST)); });
        // The refused condition, and any other refusal of a resend, may meet this call's own row.
        if (isRefusal(put) && unanswered) {
            StringPtr stored;
            const int32_t read = getOnce(key, stored);
            if (read != kOk) return read;
            if (stored && *stored == *value) put = kOk;
        }
        if (put == kFailed) unanswered = true;
        return put;
    });
    if (code == kOk)
        LOG(INFO) << "Put " << keyText(key) << " into " << tableName << " successfully, dur " << timer.elapsed2();
    return code;
}

int32_t WdcQbxClient::remove(const StringPtr& key) {
    LOG(INFO) << "Delete " << keyText(key) << " from " << tableName;
    CommonTimer timer;
    const int32_t code = retry([&] {
        return guarded("remove", key, [&] {
            client->DeleteRow(std::make_shared<DeleteRowRequest>(RowDeleteChange(tableName, rowKey(*key))));
        });
    });
    if (code == kOk)
        LOG(INFO) << "Delete " << keyText(key) << " from " << tableName << " successfully, dur " << timer.elapsed2();
    return code;
}

int32_t WdcQbxClient::removeIfValue(const StringPtr& key, const StringPtr& expected) {
    LOG(INFO) << "Delete " << keyText(key) << " from " << tableName << " if it holds its value";
    CommonTimer timer;
    bool unanswered = false;  // an earlier attempt failed: it may have removed the row
    const int32_t code = retry([&] {
        int32_t removed = guarded("remove", key, [&] {
            RowDeleteChange change(tableName, rowKey(*key));
            auto sameValue = std::make_shared<SingleColumnCondition>(kValueColumn, SingleColumnCondition::EQUAL,
                                                                     ColumnValue(Blob(*expected)));
            sameValue->SetPassIfMissing(false);
            change.SetCondition(Condition(EXPECT_EXIST, sameValue));
            client->DeleteRow(std::make_shared<DeleteRowRequest>(change));
        });
        // The condition fails on a row this call already removed, and a refusal meets a
        // removal already done: a row that is gone is the outcome asked for.
        if (isRefusal(removed) && unanswered) {
            StringPtr stored;
            const int32_t read = getOnce(key, stored);
            if (read != kOk) return read;
            if (!stored) removed = kOk;
        }
        if (removed == kFailed) unanswered = true;
        return removed;
    });
    if (code == kOk)
        LOG(INFO) << "Delete " << keyText(key) << " from " << tableName << " successfully, dur " << timer.elapsed2();
    return code;
}
