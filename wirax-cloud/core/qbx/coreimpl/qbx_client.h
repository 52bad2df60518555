// The front of the wide-table client: the protocol constants, the caller's credential and
// configuration records, the client interface and the public client, which owns one engine
// (qbx_client_impl.h). Every operation is synchronous and returns the action's result or
// throws QBXException (an error the service answered) or QBXClientException (one the client
// found). One client may serve several threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-cloud/core/qbx/coreimpl/qbx_request.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_result.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_table_request.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_table_result.h"
#include "wirax-cloud/core/qbx/coreimpl/retry_strategy.h"

namespace tavlon::lorvane {

// Header names and fixed values of the protocol.
inline const std::string kAPIVersion = "2015-12-31";
// Base64 of the MD5 of the body. It is sent with the request and, unless EnableCheckResponseMD5 is
// off, compared with the body of the answer.
inline const std::string kQBXContentMD5 = "x-qbx-contentmd5";
// Renewed for each attempt, and signed, so the signature has to be renewed with it.
inline const std::string kQBXDate = "x-qbx-date";
inline const std::string kQBXAPIVersion = "x-qbx-apiversion";
inline const std::string kQBXAccessKeyId = "x-qbx-accesskeyid";
// Sent only when the credential holds a token.
inline const std::string kQBXStsToken = "x-qbx-ststoken";
inline const std::string kQBXInstanceName = "x-qbx-instancename";
// Carries the signature itself, so it is the one prefixed header left out of the text that is
// signed.
inline const std::string kQBXSignature = "x-qbx-signature";
// Made once per request and kept over its retries, so the log lines of all attempts can be tied
// together.
inline const std::string kQBXTraceId = "x-qbx-sdk-traceid";
// Decides which request headers are signed: a header whose name starts with this is covered, and
// any other, such as kUserAgent, is not.
inline const std::string kQBXHeaderPrefix = "x-qbx-";
inline const std::string kUserAgent = "UserAgent";
inline const std::string kSDKUserAgent = "GHX WiraxFS";
// An answer must carry this header. Without it a 2xx counts as corrupted, and any other status as
// no answer from the service.
inline const std::string kQBXRequestId = "x-qbx-requestid";
inline const std::string kQBXAuthorization = "Authorization";
// Optional in an answer; when present it is logged and kept in the response info.
inline const std::string kQBXTraceInfo = "x-qbx-traceinfo";
inline const std::string kQBXContentType = "x-qbx-contenttype";
// Set by the client, not by the service, when a 2xx answer lacks a checked header or when the body
// of any answer does not match its digest.
inline const std::string kErrorCode_CorruptedResponse = "QBXCorruptedResponse";

// Action names; a request of an action is posted to the endpoint + "/" + its name.
inline const std::string kAPICreateTable = "CreateTable";
inline const std::string kAPIListTable = "ListTable";
inline const std::string kAPIDescribeTable = "DescribeTable";
inline const std::string kAPIDeleteTable = "DeleteTable";
inline const std::string kAPIUpdateTable = "UpdateTable";
inline const std::string kAPIGetRow = "GetRow";
inline const std::string kAPIPutRow = "PutRow";
inline const std::string kAPIUpdateRow = "UpdateRow";
inline const std::string kAPIDeleteRow = "DeleteRow";
// This action and kAPIBatchWriteRow are the two that IsBatchOperation accepts; their 200 answers
// go through a merge before the retry decision.
inline const std::string kAPIBatchGetRow = "BatchGetRow";
inline const std::string kAPIBatchWriteRow = "BatchWriteRow";
inline const std::string kAPIGetRange = "GetRange";
// The action name differs from the method that uses it, ComputeSplitsBySize. The name is both
// posted to and signed, so the two must not be brought into line here.
inline const std::string kAPIComputeSplitPointsBySize = "ComputeSplitPointsBySize";
inline const std::string kAPIDescribeTableSecret = "DescribeTableSecret";
inline const std::string kAPIStartLocalTransaction = "StartLocalTransaction";
inline const std::string kAPICommitTransaction = "CommitTransaction";
inline const std::string kAPIAbortTransaction = "AbortTransaction";
inline const std::string kAPICreateIndex = "CreateIndex";
inline const std::string kAPIDropIndex = "DropIndex";

// These are joined from the kAPI names during start-up, so they must stay below them:
// initialisation follows the order of definition.
inline const std::string kURICreateTable = "/" + kAPICreateTable;
inline const std::string kURIListTable = "/" + kAPIListTable;
inline const std::string kURIDescribeTable = "/" + kAPIDescribeTable;
inline const std::string kURIDeleteTable = "/" + kAPIDeleteTable;
inline const std::string kURIUpdateTable = "/" + kAPIUpdateTable;
inline const std::string kURIGetRow = "/" + kAPIGetRow;
inline const std::string kURIPutRow = "/" + kAPIPutRow;
inline const std::string kURIUpdateRow = "/" + kAPIUpdateRow;
inline const std::string kURIDeleteRow = "/" + kAPIDeleteRow;
inline const std::string kURIBatchGetRow = "/" + kAPIBatchGetRow;
inline const std::string kURIBatchWriteRow = "/" + kAPIBatchWriteRow;
inline const std::string kURIGetRange = "/" + kAPIGetRange;
inline const std::string kURIComputeSplitPointsBySize = "/" + kAPIComputeSplitPointsBySize;
inline const std::string kURIDescribeTableSecret = "/" + kAPIDescribeTableSecret;
inline const std::string kURIStartLocalTransaction = "/" + kAPIStartLocalTransaction;
inline const std::string kURICommitTransaction = "/" + kAPICommitTransaction;
inline const std::string kURIAbortTransaction = "/" + kAPIAbortTransaction;
inline const std::string kURICreateIndex = "/" + kAPICreateIndex;
inline const std::string kURIDropIndex = "/" + kAPIDropIndex;

// Profiling state names, in the order one attempt records them.
inline const std::string kProfPreProcess = "PRE_PROCESS";
inline const std::string kProfSendRequest = "SEND_REQUEST";
inline const std::string kProfPostProcess = "POST_PROCESS";
// Recorded once per request, after the last attempt, while the three states above repeat for each
// attempt.
inline const std::string kProfFinishProcess = "FINISH_PROCESS";

// The keys a client signs with. The token is empty for long-term keys. All three are
// secrets: nothing writes them to a log.
class Credential {
public:
    // Leaves all three keys empty; a client made with such a credential throws, since it needs an
    // id and a secret.
    Credential() = default;
    // Nothing is checked or trimmed here. The client trims its own copy and refuses an empty id or
    // secret.
    Credential(const std::string& accessKeyId, const std::string& accessKeySecret,
               const std::string& securityToken = "")
        : mAccessKeyId(accessKeyId), mAccessKeySecret(accessKeySecret), mSecurityToken(securityToken) {}

    const std::string& GetAccessKeyId() const { return mAccessKeyId; }
    // A client copies the credential when it is made, so a key set here afterwards does not reach
    // a client that already exists.
    void SetAccessKeyId(const std::string& value) { mAccessKeyId = value; }
    const std::string& GetAccessKeySecret() const { return mAccessKeySecret; }
    void SetAccessKeySecret(const std::string& value) { mAccessKeySecret = value; }
    const std::string& GetSecurityToken() const { return mSecurityToken; }
    void SetSecurityToken(const std::string& value) { mSecurityToken = value; }

private:
    std::string mAccessKeyId;
    std::string mAccessKeySecret;
    std::string mSecurityToken;
};

// Settings read once, when a client is made. The client works on its own copy, so later changes to
// this record have no effect on it; only the object behind RetryStrategy stays shared.
class ClientConfiguration {
public:
    ClientConfiguration() = default;

    // Ten lines, "<label>: <value>\n" each; the retry strategy is not written.
    std::string ToString() const;

    // Passed to the HTTP client. When that has no connection to give, a request waits with growing
    // pauses and then fails with a QBXClientException.
    int32_t MaxConnections = 5000;
    // Also the bound of the wait for a free connection.
    int32_t ConnectTimeoutInMS = 2000;
    // Passed to the HTTP client. The retry loop keeps no deadline of its own over all attempts and
    // pauses.
    int32_t RequestTimeoutInMS = 10000;
    // Requests that take at least this long are logged with their profiling.
    int32_t ClientTracerThresholdInMS = 100;
    // When off, the digest of an answer is neither required nor compared, but the request id is
    // still required.
    bool EnableCheckResponseMD5 = true;
    bool EnableKeepAlive = true;
    // Used only to build the built-in strategy, yet a negative value is refused even when the
    // caller brings a strategy. 0 is accepted.
    int32_t RetryMaxTimes = 3;
    // Follows the same rule as RetryMaxTimes: 0 is accepted and a negative value makes the
    // constructor throw.
    int32_t RetryIntervalInMS = 500;
    // A caller's own strategy; empty means the built-in one from the two values above.
    std::shared_ptr<IRetryStrategy> RetryStrategy;
    // Carried and printed only.
    std::string QuarnelAddress;
    int32_t QuarnelKeepAliveRequests = 100;
};

// The operations a caller can use without naming the concrete client. The index actions, the table
// secret and the range iterator are not here, so code that holds only this type cannot reach them.
class IQbxClient {
public:
    // Virtual so that deleting a client through this type runs the destructor of the real one.
    virtual ~IQbxClient() = default;

    virtual std::shared_ptr<CreateTableResult> CreateTable(const std::shared_ptr<CreateTableRequest>& request) = 0;
    // The one action without a request object; the engine passes a null request of the matching
    // type.
    virtual std::shared_ptr<ListTableResult> ListTable() = 0;
    virtual std::shared_ptr<DeleteTableResult> DeleteTable(const std::shared_ptr<DeleteTableRequest>& request) = 0;
    virtual std::shared_ptr<DescribeTableResult> DescribeTable(
        const std::shared_ptr<DescribeTableRequest>& request) = 0;
    virtual std::shared_ptr<UpdateTableResult> UpdateTable(const std::shared_ptr<UpdateTableRequest>& request) = 0;
    virtual std::shared_ptr<ComputeSplitsBySizeResult> ComputeSplitsBySize(
        const std::shared_ptr<ComputeSplitsBySizeRequest>& request) = 0;
    virtual std::shared_ptr<GetRowResult> GetRow(const std::shared_ptr<GetRowRequest>& request) = 0;
    virtual std::shared_ptr<PutRowResult> PutRow(const std::shared_ptr<PutRowRequest>& request) = 0;
    virtual std::shared_ptr<UpdateRowResult> UpdateRow(const std::shared_ptr<UpdateRowRequest>& request) = 0;
    virtual std::shared_ptr<DeleteRowResult> DeleteRow(const std::shared_ptr<DeleteRowRequest>& request) = 0;
    virtual std::shared_ptr<BatchGetRowResult> BatchGetRow(const std::shared_ptr<BatchGetRowRequest>& request) = 0;
    // Errors inside a batch answer of status 200 steer the retries but do not make the call throw,
    // so a caller must look at the returned result row by row.
    virtual std::shared_ptr<BatchWriteRowResult> BatchWriteRow(
        const std::shared_ptr<BatchWriteRowRequest>& request) = 0;
    virtual std::shared_ptr<GetRangeResult> GetRange(const std::shared_ptr<GetRangeRequest>& request) = 0;
    virtual std::shared_ptr<StartLocalTransactionResult> StartLocalTransaction(
        const std::shared_ptr<StartLocalTransactionRequest>& request) = 0;
    virtual std::shared_ptr<CommitTransactionResult> CommitTransaction(
        const std::shared_ptr<CommitTransactionRequest>& request) = 0;
    virtual std::shared_ptr<AbortTransactionResult> AbortTransaction(
        const std::shared_ptr<AbortTransactionRequest>& request) = 0;
};

// Declared but not defined here, which keeps the engine and iterator headers away from users of
// this one.
class QBXClientImpl;
class RowRangeIterator;

// A thin shell over the engine: each method passes its request on and returns what the engine
// returns. It keeps no state besides the engine.
class QBXClient : public IQbxClient {
public:
    // Throws QBXClientException when the endpoint, a key, the instance name or a retry setting is
    // refused, so a client that exists has passed those checks.
    QBXClient(const std::string& endpoint, const std::string& instanceName, const Credential& credential,
              const ClientConfiguration& configuration);
    // Uses a default configuration and no security token. All four arguments are strings and the
    // instance name comes last, so the compiler will not notice two of them swapped.
    QBXClient(const std::string& endpoint, const std::string& accessKeyId, const std::string& accessKeySecret,
              const std::string& instanceName);
    // Takes no token either; temporary keys need the constructor with a Credential.
    QBXClient(const std::string& endpoint, const std::string& accessKeyId, const std::string& accessKeySecret,
              const std::string& instanceName, const ClientConfiguration& configuration);
    // Defined in the source file, because destroying the unique_ptr needs the complete
    // QBXClientImpl type.
    ~QBXClient() override;

    // Copying is off and no move is declared, so a client is shared by reference or pointer.
    QBXClient(const QBXClient&) = delete;
    QBXClient& operator=(const QBXClient&) = delete;

    std::shared_ptr<CreateTableResult> CreateTable(const std::shared_ptr<CreateTableRequest>& request) override;
    std::shared_ptr<ListTableResult> ListTable() override;
    std::shared_ptr<DeleteTableResult> DeleteTable(const std::shared_ptr<DeleteTableRequest>& request) override;
    std::shared_ptr<DescribeTableResult> DescribeTable(const std::shared_ptr<DescribeTableRequest>& request) override;
    std::shared_ptr<UpdateTableResult> UpdateTable(const std::shared_ptr<UpdateTableRequest>& request) override;
    std::shared_ptr<ComputeSplitsBySizeResult> ComputeSplitsBySize(
        const std::shared_ptr<ComputeSplitsBySizeRequest>& request) override;
    std::shared_ptr<GetRowResult> GetRow(const std::shared_ptr<GetRowRequest>& request) override;
    std::shared_ptr<PutRowResult> PutRow(const std::shared_ptr<PutRowRequest>& request) override;
    std::shared_ptr<UpdateRowResult> UpdateRow(const std::shared_ptr<UpdateRowRequest>& request) override;
    std::shared_ptr<DeleteRowResult> DeleteRow(const std::shared_ptr<DeleteRowRequest>& request) override;
    std::shared_ptr<BatchGetRowResult> BatchGetRow(const std::shared_ptr<BatchGetRowRequest>& request) override;
    std::shared_ptr<BatchWriteRowResult> BatchWriteRow(const std::shared_ptr<BatchWriteRowRequest>& request) override;
    std::shared_ptr<GetRangeResult> GetRange(const std::shared_ptr<GetRangeRequest>& request) override;
    std::shared_ptr<StartLocalTransactionResult> StartLocalTransaction(
        const std::shared_ptr<StartLocalTransactionRequest>& request) override;
    std::shared_ptr<CommitTransactionResult> CommitTransaction(
        const std::shared_ptr<CommitTransactionRequest>& request) override;
    std::shared_ptr<AbortTransactionResult> AbortTransaction(
        const std::shared_ptr<AbortTransactionRequest>& request) override;

    // Beside the interface.
    std::shared_ptr<CreateIndexResult> CreateIndex(const std::shared_ptr<CreateIndexRequest>& request);
    std::shared_ptr<DropIndexResult> DropIndex(const std::shared_ptr<DropIndexRequest>& request);
    std::shared_ptr<DescribeTableSecretResult> DescribeTableSecret(
        const std::shared_ptr<DescribeTableSecretRequest>& request);

    // Iterates the rows of every page of the range; the iterator uses this client, which must
    // outlive it.
    std::shared_ptr<RowRangeIterator> GetRangeIterator(const std::shared_ptr<GetRangeRequest>& request);

    // The engine, for what the interface does not offer.
    QBXClientImpl& Impl() { return *mImpl; }

private:
    // Set by the constructor the other two delegate to and not replaced afterwards, so the methods
    // use it without a null check.
    std::unique_ptr<QBXClientImpl> mImpl;
};

}  // namespace tavlon::lorvane
