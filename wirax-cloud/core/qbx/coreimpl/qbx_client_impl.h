// The wide-table client's engine: construction checks, and the request pipeline every action
// runs through. A request borrows one pooled connection for all its attempts; each attempt
// signs and sends the body (built and digested once), checks the answer (request id,
// content MD5) and decodes it; the retry strategy decides whether to try again. Per-call
// state lives in the caller's RequestContext; the engine itself is read-only after
// construction, so several threads may use it at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "wirax-cloud/core/qbx/coreimpl/http_client.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_client.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_protocol_builder.h"

namespace tavlon::lorvane {

// Timing records of one request: state names with wall-clock microseconds.
class Profiling {
public:
    Profiling();

    void KeepTimeWithState(const std::string& state);
    void KeepTime() { KeepTimeWithState(""); }
    // Last record minus first; 0 without records.
    int64_t GetTotalTime() const;
    const std::vector<std::pair<std::string, int64_t>>& GetRecordList() const { return mRecords; }
    // "START: t0 PRE_PROCESS: t1 ... TotalTime: n".
    std::string GetProfilingInfo() const;

private:
    std::vector<std::pair<std::string, int64_t>> mRecords;
};

class ResponseInfo {
public:
    int32_t httpStatus = 0;
    std::string errorCode;
    std::string errorMessage;
    std::string requestId;
    std::string traceId;
    std::string traceInfo;
};

template <typename Request, typename Result>
class RequestContext {
public:
    HttpConnection* connection = nullptr;
    std::string action;
    std::string url;
    ResponseInfo responseInfo;
    Profiling profiling;
    int32_t retryCount = 0;
    std::string requestBody;
    std::string contentMd5;
    std::string signature;
    std::shared_ptr<Message> requestMessage;
    std::shared_ptr<Message> responseMessage;
    Request request;
    Result result;
    // Batch actions only: the first request, and the row answers of all attempts merged.
    std::shared_ptr<Message> firstRequestMessage;
    std::shared_ptr<Message> mergedResponseMessage;
    bool bodyReady = false;
};

class QBXClientImpl : public IQbxClient {
public:
    // The wait for a free connection stops once its planned pauses reach this many tries.
    static constexpr int kMaxConnectionTries = 30;

    QBXClientImpl(const std::string& endpoint, const std::string& instanceName, const Credential& credential,
                  const ClientConfiguration& configuration);
    ~QBXClientImpl() override;

    std::shared_ptr<CreateTableResult> CreateTable(const std::shared_ptr<CreateTableRequest>& request) override;
    std::shared_ptr<ListTableResult> ListTable() override;
    std::shared_ptr<DeleteTableResult> DeleteTable(const std::shared_ptr<DeleteTableRequest>& request) override;
    std::shared_ptr<DescribeTableResult> DescribeTable(const std::shared_ptr<DescribeTableRequest>& request) override;
    std::shared_ptr<UpdateTableResult> UpdateTable(const std::shared_ptr<UpdateTableRequest>& request) override;
    std::shared_ptr<ComputeSplitsBySizeResult> ComputeSplitsBySize(
        const std::shared_ptr<ComputeSplitsBySizeRequest>& request) override;
    std::shared_ptr<CreateIndexResult> CreateIndex(const std::shared_ptr<CreateIndexRequest>& request);
    std::shared_ptr<DropIndexResult> DropIndex(const std::shared_ptr<DropIndexRequest>& request);
    std::shared_ptr<DescribeTableSecretResult> DescribeTableSecret(
        const std::shared_ptr<DescribeTableSecretRequest>& request);
    std::shared_ptr<GetRowResult> GetRow(const std::shared_ptr<GetRowRequest>& request) override;
    std::shared_ptr<PutRowResult> PutRow(const std::shared_ptr<PutRowRequest>& request) override;
    std::shared_ptr<UpdateRowResult> UpdateRow(const std::shared_ptr<UpdateRowRequest>& request) override;
    std::shared_ptr<DeleteRowResult> DeleteRow(const std::shared_ptr<DeleteRowRequest>& request) override;
    std::shared_ptr<BatchGetRowResult> BatchGetRow(const std::shared_ptr<BatchGetRowRequest>& request) override;
    std::shared_ptr<BatchWriteRowResult> BatchWriteRow(const std::shared_ptr<BatchWriteRowRequest>& request) override;
    std::shared_ptr<GetRangeResult> GetRange(const std::shared_ptr<GetRangeRequest>& request) override;
    std::shared_ptr<RowRangeIterator> GetRangeIterator(const std::shared_ptr<GetRangeRequest>& request);
    std::shared_ptr<StartLocalTransactionResult> StartLocalTransaction(
        const std::shared_ptr<StartLocalTransactionRequest>& request) override;
    std::shared_ptr<CommitTransactionResult> CommitTransaction(
        const std::shared_ptr<CommitTransactionRequest>& request) override;
    std::shared_ptr<AbortTransactionResult> AbortTransaction(
        const std::shared_ptr<AbortTransactionRequest>& request) override;

    // The text a request's x-qbx-signature signs: "/" action, the method word and an empty
    // line, then every "x-qbx-" header but the signature, one "name:value" line each, in
    // name order. The signature is Base64(HMAC-SHA1(secret, that text)).
    static std::string StringToSign(const std::string& action, HttpConnection::HttpMethod method,
                                    const std::map<std::string, std::string>& headers);
    void CreateSignature(const std::string& action, HttpConnection::HttpMethod method,
                         const std::map<std::string, std::string>& headers, std::string* signature) const;
    // A pooled connection, waiting with doubling pauses up to the connect timeout of this
    // client; "No available connection." when none came free.
    HttpConnection* TryWaitConnection();
    static bool IsBatchOperation(const std::string& action);

    const std::string& GetEndpoint() const { return mEndpoint; }
    const ClientConfiguration& GetConfiguration() const { return mConfiguration; }
    HttpClient& GetHttpClient() { return *mHttpClient; }

private:
    void Initialize();

    template <typename Request, typename Result>
    void HandleRequest(RequestContext<Request, Result>& context);
    template <typename Request, typename Result>
    void PreProcessInternal(RequestContext<Request, Result>& context);
    template <typename Request, typename Result>
    void ProcessInternal(RequestContext<Request, Result>& context);
    template <typename Request, typename Result>
    void FinishProcessInternal(RequestContext<Request, Result>& context);
    template <typename Request, typename Result>
    std::shared_ptr<typename Result::element_type> Run(const std::string& action, const Request& request);

    std::string mEndpoint;
    std::string mProtocol;
    std::string mHost;
    std::string mPort;
    Credential mCredential;
    std::string mInstanceName;
    ClientConfiguration mConfiguration;
    std::unique_ptr<HttpClient> mHttpClient;
    // Computed from this client's own settings: a later client with other settings gets
    // its own, and 64 bits cannot overflow for any 32-bit millisecond setting.
    int64_t mConnTimeoutInUsec = 0;
    int64_t mThresholdInUsec = 0;
};

}  // namespace tavlon::lorvane
