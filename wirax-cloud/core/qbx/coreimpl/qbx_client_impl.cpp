/*
 * Carries out each wide-table action as a signed HTTP POST or GET with a protobuf body. QBXClient
 * forwards to QBXClientImpl, whose methods call Run with an action name and a pair of types. Run
 * puts all state of one request in a RequestContext; HandleRequest borrows a pooled connection and
 * repeats PreProcessInternal (serialise, sign) and ProcessInternal (send, check, parse) until the
 * strategy or the write rules stop it. FinishProcessInternal then fills the result or throws.
 * Initialize must succeed first, as it sets the endpoint, keys, strategy and pool the rest relies
 * on.
 */
#include "wirax-cloud/core/qbx/coreimpl/qbx_client_impl.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <type_traits>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-base/core/WcomShownText.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_exception.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_helper.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_range_iterator.h"

namespace tavlon::lorvane {

namespace {

// System clock time since the epoch, in the same unit as mThresholdInUsec.
int64_t NowInMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Tab, line feed, carriage return and space at either end.
std::string Trim(const std::string& text) {
    static const char* const kBlanks = "\t\n\r ";
    // For " ab\n" first is 1 and the last kept position is 2, so two characters are taken. Blanks
    // inside the text stay. An all-blank text returns early, so the second search below always
    // finds something.
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Initialize calls this after Trim, so for the keys it finds only breaks inside the value.
bool HoldsLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// Asked anew at each use, so a change of verbosity takes effect in a running client.
bool DebugEnabled() { return wcomlog::verbosity() > 98; }

// Secrets never reach a log line in any form, not even in part.
std::string Redacted(const std::string& secret) { return secret.empty() ? "" : "<redacted>"; }

// Whether applying a write twice leaves what applying it once does. A condition on the row
// or its columns answers differently once the first write has landed, an increment adds
// again and an auto-increment key makes a second row.
bool ChangeRepeatsHarmlessly(const RowChange& change) {
    const Condition& condition = change.GetCondition();
    // Suppose a write demands a state of the row that the write itself changes. If it lands and
    // the answer is lost, a second send is refused although the data is there. Only IGNORE without
    // a column condition avoids this.
    if (condition.GetRowCondition() != IGNORE || condition.GetColumnCondition()) {
        return false;
    }
    for (const PrimaryKeyColumn& column : change.GetPrimaryKey().GetPrimaryKeyColumns()) {
        // One such key column is enough, since the service picks a new value each time the row is
        // sent.
        if (column.GetValue().IsPlaceholderForAutoIncrement()) {
            return false;
        }
    }
    return true;
}

// The cast to the base type selects the overload above; without it this function would call itself
// without end. Increments are looked for here because only update changes carry update types.
bool ChangeRepeatsHarmlessly(const RowUpdateChange& change) {
    const auto& types = change.GetUpdateTypes();
    return ChangeRepeatsHarmlessly(static_cast<const RowChange&>(change)) &&
           std::find(types.begin(), types.end(), RowUpdateChange::INCREMENT) == types.end();
}

// Serves the put, update and delete maps of a batch; the type of the change selects the overload.
// One change that must not be repeated decides for all, and an empty map counts as harmless.
template <typename Changes>
bool AllRepeatHarmlessly(const Changes& byTable) {
    for (const auto& [table, changes] : byTable) {
        for (const auto& change : changes) {
            if (!ChangeRepeatsHarmlessly(change)) {
                return false;
            }
        }
    }
    return true;
}

// Reads and table actions are left to the retry strategy alone.
template <typename Request>
bool RepeatsHarmlessly(const Request&) {
    return true;
}
// A plain overload wins over the template above when the type matches exactly. A new kind of write
// request needs its own overload here, or it falls to the template and counts as harmless.
bool RepeatsHarmlessly(const std::shared_ptr<PutRowRequest>& request) {
    return ChangeRepeatsHarmlessly(request->GetRowChange());
}
bool RepeatsHarmlessly(const std::shared_ptr<UpdateRowRequest>& request) {
    return ChangeRepeatsHarmlessly(request->GetRowChange());
}
bool RepeatsHarmlessly(const std::shared_ptr<DeleteRowRequest>& request) {
    return ChangeRepeatsHarmlessly(request->GetRowChange());
}
// The batch is judged as a whole: a single increment among many plain puts makes the entire
// request one that is not blindly repeated.
bool RepeatsHarmlessly(const std::shared_ptr<BatchWriteRowRequest>& request) {
    return AllRepeatHarmlessly(request->GetRowPutChanges()) && AllRepeatHarmlessly(request->GetRowUpdateChanges()) &&
           AllRepeatHarmlessly(request->GetRowDeleteChanges());
}

// Put in front of the error text when HandleRequest stops a write whose effect is not known, so
// the caller can tell it from a plain refusal.
constexpr const char* kOutcomeUnknown =
    "The write may have been applied; its outcome is unknown and it was not sent again: ";

// Outcome of checking an answer's headers: 0 is passed, 1 a digest that does not match, 2 a header
// that is missing. ProcessInternal treats 1 and 2 differently for statuses outside 2xx.
struct InnerError {
    int32_t code = 0;
    std::string message;
};

// The trace id comes from the client, so the line can be matched to its request even when the
// service's own request id is the missing header.
template <typename Context>
void WarnMissing(const Context& context, const std::string& message) {
    const ResponseInfo& info = context.responseInfo;
    LOG(WARNING) << "Response Info ## [Action]: " << context.action << " [Status]: " << info.httpStatus
                 << " [RetryCount]: " << context.retryCount << " [RequestId]: " << info.requestId
                 << " [TraceId]: " << info.traceId << " [ErrorMessage]: " << message;
}

// Runs before the digest check and the trace line, which both print the id it stores. Returns code
// 0 or 2 only.
template <typename Context>
InnerError ParseRequestId(Context& context, const ResponseHeaderMap& headers) {
    const auto found = headers.find(kQBXRequestId);
    if (found == headers.end()) {
        static const std::string kMessage = "No x-qbx-requestid in response header.";
        WarnMissing(context, kMessage);
        return {2, kMessage};
    }
    // Masked before it is stored, since the stored id goes into log lines, exceptions and the
    // result.
    context.responseInfo.requestId = WcomSecretMask::maskAnswer(found->second);
    return {};
}

// Recomputes the digest over the body as received, before anything is parsed from it. A missing
// header gives 2 and a mismatch 1.
template <typename Context>
InnerError ValidateContent(Context& context, const ResponseHeaderMap& headers) {
    const auto found = headers.find(kQBXContentMD5);
    if (found == headers.end()) {
        static const std::string kMessage = "No x-qbx-contentmd5 in response header.";
        WarnMissing(context, kMessage);
        return {2, kMessage};
    }
    std::string digest;
    std::string actual;
    // MD5String yields the digest and Base64Encode its text form, the same two steps
    // PreProcessInternal takes for a request, so the strings can be compared directly.
    QBXHelper::MD5String(context.connection->GetResponseBody(), &digest);
    QBXHelper::Base64Encode(digest, &actual);
    if (actual == found->second) {
        return {};
    }
    static const std::string kMessage = "Response content MD5 mismatch.";
    const ResponseInfo& info = context.responseInfo;
    LOG(WARNING) << "Response Info ## [Action]: " << context.action << " [Status]: " << info.httpStatus
                 << " [RetryCount]: " << context.retryCount << " [RequestId]: " << info.requestId
                 << " [TraceId]: " << info.traceId << " [ErrorMessage]: " << kMessage
                 << "[ExpectDigest]: " << found->second << "[ActualDigest]: " << actual;
    return {1, kMessage};
}

// Call it only after the header checks pass, as the line prints the stored request id. A missing
// trace header is normal and leaves no warning.
template <typename Context>
void LogTraceInfo(Context& context, const ResponseHeaderMap& headers) {
    const auto found = headers.find(kQBXTraceInfo);
    if (found == headers.end()) {
        return;
    }
    context.responseInfo.traceInfo = WcomSecretMask::maskAnswer(found->second);
    LOG(INFO) << "Trace Info ## [Action]: " << context.action << " [RequestId]: " << context.responseInfo.requestId
              << " [TraceId]: " << context.responseInfo.traceId << " [TraceInfo]: " << context.responseInfo.traceInfo;
}

}  // namespace

std::string ClientConfiguration::ToString() const {
    return "MaxConnections: " + std::to_string(MaxConnections) + "\n" +
           "ConnectTimeoutInMS: " + std::to_string(ConnectTimeoutInMS) + "\n" +
           "RequestTimeoutInMS: " + std::to_string(RequestTimeoutInMS) + "\n" +
           "ClientTracerThresholdInMS: " + std::to_string(ClientTracerThresholdInMS) + "\n" +
           "EnableCheckResponseMD5: " + (EnableCheckResponseMD5 ? "1" : "0") + "\n" +
           "EnableKeepAlive: " + (EnableKeepAlive ? "1" : "0") + "\n" +
           "RetryMaxTimes: " + std::to_string(RetryMaxTimes) + "\n" +
           "RetryIntervalInMS: " + std::to_string(RetryIntervalInMS) + "\n" + "QuarnelAddress: " + QuarnelAddress +
           "\n" + "QuarnelKeepAliveRequests: " + std::to_string(QuarnelKeepAliveRequests) + "\n";
}

// The first record is made with the object, so for a request the total also covers the wait for a
// connection and the building of the message.
Profiling::Profiling() {
    static const std::string startState = "START";
    KeepTimeWithState(startState);
}

void Profiling::KeepTimeWithState(const std::string& state) { mRecords.emplace_back(state, NowInMicroseconds()); }

// Last record minus first: START at 1000 and POST_PROCESS at 1450 give 450 microseconds. With
// START alone it is 0.
int64_t Profiling::GetTotalTime() const {
    return mRecords.empty() ? 0 : mRecords.back().second - mRecords.front().second;
}

// Each state is printed with its absolute time and only the total is a difference, as in "START:
// 1000 PRE_PROCESS: 1200 TotalTime: 200". States of repeated attempts appear once per attempt.
std::string Profiling::GetProfilingInfo() const {
    std::string text;
    for (const auto& [state, time] : mRecords) {
        text += state + ": " + std::to_string(time) + " ";
    }
    return text + "TotalTime: " + std::to_string(GetTotalTime());
}

// The other two constructors end here. An exception from the engine's checks passes straight
// through, and no client comes into being.
QBXClient::QBXClient(const std::string& endpoint, const std::string& instanceName, const Credential& credential,
                     const ClientConfiguration& configuration)
    : mImpl(std::make_unique<QBXClientImpl>(endpoint, instanceName, credential, configuration)) {}

QBXClient::QBXClient(const std::string& endpoint, const std::string& accessKeyId, const std::string& accessKeySecret,
                     const std::string& instanceName)
    : QBXClient(endpoint, instanceName, Credential(accessKeyId, accessKeySecret), ClientConfiguration()) {}

QBXClient::QBXClient(const std::string& endpoint, const std::string& accessKeyId, const std::string& accessKeySecret,
                     const std::string& instanceName, const ClientConfiguration& configuration)
    : QBXClient(endpoint, instanceName, Credential(accessKeyId, accessKeySecret), configuration) {}

QBXClient::~QBXClient() = default;

// From here to DescribeTableSecret the calls only forward; checks, retries and exceptions all
// belong to the engine.
std::shared_ptr<CreateTableResult> QBXClient::CreateTable(const std::shared_ptr<CreateTableRequest>& request) {
    return mImpl->CreateTable(request);
}
std::shared_ptr<ListTableResult> QBXClient::ListTable() { return mImpl->ListTable(); }
std::shared_ptr<DeleteTableResult> QBXClient::DeleteTable(const std::shared_ptr<DeleteTableRequest>& request) {
    return mImpl->DeleteTable(request);
}
std::shared_ptr<GetRowResult> QBXClient::GetRow(const std::shared_ptr<GetRowRequest>& request) {
    return mImpl->GetRow(request);
}
std::shared_ptr<PutRowResult> QBXClient::PutRow(const std::shared_ptr<PutRowRequest>& request) {
    return mImpl->PutRow(request);
}
std::shared_ptr<UpdateRowResult> QBXClient::UpdateRow(const std::shared_ptr<UpdateRowRequest>& request) {
    return mImpl->UpdateRow(request);
}
std::shared_ptr<DeleteRowResult> QBXClient::DeleteRow(const std::shared_ptr<DeleteRowRequest>& request) {
    return mImpl->DeleteRow(request);
}
std::shared_ptr<BatchGetRowResult> QBXClient::BatchGetRow(const std::shared_ptr<BatchGetRowRequest>& request) {
    return mImpl->BatchGetRow(request);
}
std::shared_ptr<BatchWriteRowResult> QBXClient::BatchWriteRow(const std::shared_ptr<BatchWriteRowRequest>& request) {
    return mImpl->BatchWriteRow(request);
}
std::shared_ptr<GetRangeResult> QBXClient::GetRange(const std::shared_ptr<GetRangeRequest>& request) {
    return mImpl->GetRange(request);
}

std::shared_ptr<RowRangeIterator> QBXClient::GetRangeIterator(const std::shared_ptr<GetRangeRequest>& request) {
    return mImpl->GetRangeIterator(request);
}
std::shared_ptr<StartLocalTransactionResult> QBXClient::StartLocalTransaction(
    const std::shared_ptr<StartLocalTransactionRequest>& request) {
    return mImpl->StartLocalTransaction(request);
}
std::shared_ptr<CommitTransactionResult> QBXClient::CommitTransaction(
    const std::shared_ptr<CommitTransactionRequest>& request) {
    return mImpl->CommitTransaction(request);
}
std::shared_ptr<AbortTransactionResult> QBXClient::AbortTransaction(
    const std::shared_ptr<AbortTransactionRequest>& request) {
    return mImpl->AbortTransaction(request);
}
std::shared_ptr<DescribeTableResult> QBXClient::DescribeTable(const std::shared_ptr<DescribeTableRequest>& request) {
    return mImpl->DescribeTable(request);
}
std::shared_ptr<UpdateTableResult> QBXClient::UpdateTable(const std::shared_ptr<UpdateTableRequest>& request) {
    return mImpl->UpdateTable(request);
}
std::shared_ptr<CreateIndexResult> QBXClient::CreateIndex(const std::shared_ptr<CreateIndexRequest>& request) {
    return mImpl->CreateIndex(request);
}
std::shared_ptr<DropIndexResult> QBXClient::DropIndex(const std::shared_ptr<DropIndexRequest>& request) {
    return mImpl->DropIndex(request);
}
std::shared_ptr<ComputeSplitsBySizeResult> QBXClient::ComputeSplitsBySize(
    const std::shared_ptr<ComputeSplitsBySizeRequest>& request) {
    return mImpl->ComputeSplitsBySize(request);
}
std::shared_ptr<DescribeTableSecretResult> QBXClient::DescribeTableSecret(
    const std::shared_ptr<DescribeTableSecretRequest>& request) {
    return mImpl->DescribeTableSecret(request);
}

// The members take copies that Initialize then trims and completes, so the caller's credential and
// configuration stay as they were.
QBXClientImpl::QBXClientImpl(const std::string& endpoint, const std::string& instanceName, const Credential& credential,
                             const ClientConfiguration& configuration)
    : mEndpoint(endpoint), mCredential(credential), mInstanceName(instanceName), mConfiguration(configuration) {
    Initialize();
}

QBXClientImpl::~QBXClientImpl() = default;

// Brings the copied settings into their final form and refuses bad ones. The connection pool is
// made only after every check has passed, and later code relies on the results without checking
// again.
void QBXClientImpl::Initialize() {
    std::vector<std::string> pieces;
    QBXHelper::ParseEndpoint(mEndpoint, &pieces);
    // The pieces are protocol, host and port, in that order.
    if (pieces.size() != 3) {
        throw QBXClientException("Invalid QbxEndpoint.");
    }
    mProtocol = pieces[0];
    mHost = pieces[1];
    mPort = pieces[2];
    // Rebuilt from the pieces, so it ends in the port and HandleRequest can add "/" and the action
    // name.
    mEndpoint = mProtocol + "://" + mHost + ":" + mPort;

    // Trimming comes before the checks, so a key of blanks only is refused as empty. A line feed
    // left at the end of the secret would change the signing key and so every signature.
    mCredential.SetAccessKeyId(Trim(mCredential.GetAccessKeyId()));
    mCredential.SetAccessKeySecret(Trim(mCredential.GetAccessKeySecret()));
    mCredential.SetSecurityToken(Trim(mCredential.GetSecurityToken()));
    // The client signs with these: no line the process writes may show them.
    WcomSecretMask::holdSecret(mCredential.GetAccessKeySecret());
    // Both are registered before the first check that can throw and before the first log line
    // below.
    WcomSecretMask::holdSecret(mCredential.GetSecurityToken());
    // The id is sent as a header value and stands on a line of its own in the signed text, so a
    // break inside it would upset both.
    if (mCredential.GetAccessKeyId().empty() || HoldsLineBreak(mCredential.GetAccessKeyId())) {
        throw QBXClientException("Invalid AccessKeyId.");
    }
    if (mCredential.GetAccessKeySecret().empty() || HoldsLineBreak(mCredential.GetAccessKeySecret())) {
        throw QBXClientException("Invalid AccessKeySecret.");
    }
    if (HoldsLineBreak(mCredential.GetSecurityToken())) {
        throw QBXClientException("Invalid STS Token.");
    }
    // The name travels in a header: a line break (or NUL) in it could forge other headers.
    if (mInstanceName.empty() || mInstanceName.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        // The length 3 in the search set above matters: without it the NUL would end the literal
        // and not be searched for. Unlike the keys, the instance name is not trimmed, so one with
        // a trailing line feed is refused rather than repaired.
        throw QBXClientException("Invalid InstanceName.");
    }
    if (mConfiguration.RetryMaxTimes < 0) {
        throw QBXClientException("RetryMaxTimes cannot be less than 0.");
    }
    if (mConfiguration.RetryIntervalInMS < 0) {
        throw QBXClientException("RetryInternvalInMS cannot be less than 0.");
    }
    // From here on the strategy is not null, which HandleRequest relies on. One object serves all
    // requests of the client, so a caller's own strategy must stand being called from several
    // threads at once.
    if (!mConfiguration.RetryStrategy) {
        mConfiguration.RetryStrategy =
            std::make_shared<VelbustRetryStrategy>(mConfiguration.RetryMaxTimes, mConfiguration.RetryIntervalInMS);
    }
    HttpConfig httpConfig;
    httpConfig.SetMaxConnections(mConfiguration.MaxConnections);
    httpConfig.SetConnectTimeoutInMS(mConfiguration.ConnectTimeoutInMS);
    httpConfig.SetRequestTimeoutInMS(mConfiguration.RequestTimeoutInMS);
    httpConfig.SetEnableKeepAlive(mConfiguration.EnableKeepAlive);
    // Only the exact text "https" turns encryption on.
    httpConfig.setEnableHttps(mProtocol == "https");
    mHttpClient = std::make_unique<HttpClient>(httpConfig);
    // Widened before the multiplication: 2500000 ms is 2500000000 microseconds, more than an
    // int32_t holds.
    mConnTimeoutInUsec = static_cast<int64_t>(mConfiguration.ConnectTimeoutInMS) * 1000;
    mThresholdInUsec = static_cast<int64_t>(mConfiguration.ClientTracerThresholdInMS) * 1000;

    // Only a warning; the client is still made and will send the token.
    if (!mCredential.GetSecurityToken().empty() && mProtocol != "https") {
        LOG(WARNING) << "A security token will be sent in clear over http to " << mHost << ":" << mPort
                     << "; use an https endpoint";
    }
    if (DebugEnabled()) {
        LOG(INFO) << "[DEBUG] QBXClient is ready.";
    }
}

// Named separately because a batch answer of status 200 can hold errors for single rows, so the
// status alone does not say whether to retry.
bool QBXClientImpl::IsBatchOperation(const std::string& action) {
    return action == kAPIBatchGetRow || action == kAPIBatchWriteRow;
}

// Gives "/PutRow\nPOST\n\n" followed by one "name:value\n" line per signed header. The map hands
// out names in ascending order, and that order is part of what is signed, so it must not be
// replaced by an unordered container.
std::string QBXClientImpl::StringToSign(const std::string& action, HttpConnection::HttpMethod method,
                                        const std::map<std::string, std::string>& headers) {
    std::string text = "/" + action + "\n" + (method == HttpConnection::POST ? "POST" : "GET") + "\n\n";
    for (const auto& [name, value] : headers) {
        // On a retry the headers may still hold the signature of the attempt before; signing over
        // it would give a different text from the one the rule describes.
        if (QBXHelper::StartsWith(name, kQBXHeaderPrefix) && name != kQBXSignature) {
            text += name + ":" + value + "\n";
        }
    }
    return text;
}

// HMAC-SHA1 of the text under the secret, written in Base64. The secret serves only as the key and
// is not part of the text.
void QBXClientImpl::CreateSignature(const std::string& action, HttpConnection::HttpMethod method,
                                    const std::map<std::string, std::string>& headers, std::string* signature) const {
    std::string mac;
    QBXHelper::HmacSha1(mCredential.GetAccessKeySecret(), StringToSign(action, method, headers), &mac);
    QBXHelper::Base64Encode(mac, signature);
}

// Asks the pool, then sleeps 2 ms, 4 ms, 8 ms and so on between tries. With the default limit of
// 2000 ms the tenth step would bring the plan to 2046 ms and is not slept, so the pauses add up to
// at most 1022 ms. A limit of 0 means one try and no sleep. It never returns null.
HttpConnection* QBXClientImpl::TryWaitConnection() {
    int64_t planned = 0;
    for (int i = 0; i < kMaxConnectionTries; ++i) {
        if (HttpConnection* connection = mHttpClient->GetConnection()) {
            return connection;
        }
        const int64_t step = (int64_t{1} << i) * 2000;
        planned += step;
        // Tested before the sleep, so a pause that would reach the limit is skipped and the
        // request fails at once.
        if (planned >= mConnTimeoutInUsec) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(step));
    }
    throw QBXClientException("No available connection.");
}

// Runs one request from borrowing a connection to filling the result. The same connection serves
// all attempts. The loop ends when the strategy declines or when repeating a write could apply it
// twice; success or failure is told apart only in FinishProcessInternal.
template <typename Request, typename Result>
void QBXClientImpl::HandleRequest(RequestContext<Request, Result>& context) {
    context.connection = TryWaitConnection();
    // Hands the connection back however the function is left, exceptions included. Without it each
    // failed request would cost the pool a connection. It is made right after the connection is
    // obtained, so nothing that can throw lies between.
    struct GiveBack {
        HttpClient& pool;
        HttpConnection* connection;
        ~GiveBack() { pool.AddConnection(connection); }
    } giveBack{*mHttpClient, context.connection};

    context.url = mEndpoint + "/" + context.action;
    context.connection->SetURL(context.url);
    // Built once, before the loop; a plain retry sends the same message again.
    QBXProtocolBuilder::BuildProtobufRequest(context.request, &context.requestMessage);
    const IRetryStrategy& strategy = *mConfiguration.RetryStrategy;
    // Worked out once from the caller's request, not from what a batch still has left to send.
    const bool repeatable = RepeatsHarmlessly(context.request);
    bool retry = true;
    while (retry) {
        // Otherwise the error of a failed attempt would still be there after a good one, and the
        // strategy would be shown it again.
        context.responseInfo.errorCode.clear();
        context.responseInfo.errorMessage.clear();
        PreProcessInternal(context);
        ProcessInternal(context);
        std::vector<Error> errors;
        // The message is tested too: a 200 whose header checks failed has none, and goes to the
        // other branch with the corrupted-response code.
        if (context.responseInfo.httpStatus == 200 && IsBatchOperation(context.action) && context.responseMessage) {
            QBXProtocolBuilder::MergeBatchResponse(context.action, context.firstRequestMessage,
                                                   context.mergedResponseMessage, context.requestMessage,
                                                   context.responseMessage, &errors);
            // requestMessage was handed to the merge and may now differ, so the next attempt must
            // serialise it again and renew the digest. Keeping the flag would send the old body.
            context.bodyReady = false;
        } else {
            // After a successful plain request this adds one error with empty code and message, so
            // a strategy must go by the status as well and not by the number of errors.
            errors.emplace_back(context.responseInfo.errorCode, context.responseInfo.errorMessage);
        }
        // Raised before the strategy is asked, so it sees 1 after the first attempt, while the log
        // lines of that attempt show 0.
        ++context.retryCount;
        const int32_t status = context.responseInfo.httpStatus;
        // Asked after every attempt, successful ones too. A strategy that returned true for a
        // clean 200 would keep sending the request.
        retry = strategy.ShouldRetry(context.action, errors, status, context.retryCount);
        // Overrules the strategy. For a write that must not be applied twice, one error that
        // leaves the outcome open is enough to stop; an error with a clear outcome leaves the
        // strategy's decision in force.
        if (!repeatable && std::any_of(errors.begin(), errors.end(),
                                       [&](const Error& error) { return IsOutcomeUnclear(error, status); })) {
            retry = false;
            // A batch with status 200 still returns a result that speaks for its rows, so no text
            // is changed. In all other cases the request ends in an exception, and its message
            // gets the notice.
            if (!IsBatchOperation(context.action) || status != 200) {
                context.responseInfo.errorMessage = kOutcomeUnknown + context.responseInfo.errorMessage;
            }
        }
        if (retry) {
            const int64_t pause = strategy.GetPauseDelay(context.action, errors, status, context.retryCount);
            // A negative delay from a strategy counts as none. The connection stays borrowed
            // during the pause, so long delays keep it from other requests.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::max<int64_t>(pause, 0)));
        }
    }
    FinishProcessInternal(context);
}

// Readies the connection for one attempt. The body and its digest are made only when bodyReady is
// false; date and signature are new each time, and the signature has to come after the other
// signed headers.
template <typename Request, typename Result>
void QBXClientImpl::PreProcessInternal(RequestContext<Request, Result>& context) {
    HttpConnection& connection = *context.connection;
    // On a plain retry the body and the digest header set earlier are still on the connection and
    // are used again.
    if (!context.bodyReady) {
        if (!context.requestMessage->SerializeToString(&context.requestBody)) {
            throw QBXClientException("Required fields are missing.");
        }
        connection.SetRequestBody(context.requestBody);
        // Stays set until a batch merge clears it.
        context.bodyReady = true;
        std::string digest;
        QBXHelper::MD5String(context.requestBody, &digest);
        QBXHelper::Base64Encode(digest, &context.contentMd5);
        connection.AddRequestHeader(kQBXContentMD5, context.contentMd5);
    }
    // Kept in a variable so that the debug line below shows the very value that was signed.
    const std::string date = QBXHelper::ISO8601TimeString();
    connection.AddRequestHeader(kQBXDate, date);
    connection.AddRequestHeader(kQBXAPIVersion, kAPIVersion);
    connection.AddRequestHeader(kQBXAccessKeyId, mCredential.GetAccessKeyId());
    if (!mCredential.GetSecurityToken().empty()) {
        connection.AddRequestHeader(kQBXStsToken, mCredential.GetSecurityToken());
    }
    connection.AddRequestHeader(kQBXInstanceName, mInstanceName);
    // Empty only on the first attempt, so retries keep the same trace id.
    if (context.responseInfo.traceId.empty()) {
        context.responseInfo.traceId = QBXHelper::UUIDString();
    }
    connection.AddRequestHeader(kQBXTraceId, context.responseInfo.traceId);
    connection.AddRequestHeader(kUserAgent, kSDKUserAgent);
    // Signs the headers the connection holds at this moment. A prefixed header added after this
    // line would be sent but not covered, so new ones belong above.
    CreateSignature(context.action, connection.GetHttpMethod(), connection.GetRequestHeaders(), &context.signature);
    connection.AddRequestHeader(kQBXSignature, context.signature);
    // The token and the signature appear as "<redacted>". An empty token prints as nothing, so the
    // line still shows whether one is in use.
    if (DebugEnabled()) {
        LOG(INFO) << "[DEBUG] Request Info ## [Action]: " << context.action << " [Headers]: " << kQBXAccessKeyId << ":"
                  << mCredential.GetAccessKeyId() << " " << kQBXStsToken << ":"
                  << Redacted(mCredential.GetSecurityToken()) << " " << kQBXInstanceName << ":" << mInstanceName << " "
                  << kQBXAPIVersion << ":" << kAPIVersion << " " << kQBXDate << ":" << date << " " << kQBXContentMD5
                  << ":" << context.contentMd5 << " " << kQBXSignature << ":" << Redacted(context.signature) << " "
                  << kQBXTraceId << ":" << context.responseInfo.traceId;
    }
    context.profiling.KeepTimeWithState(kProfPreProcess);
}

// Sends once and sorts the answer. A 2xx that passes its checks is parsed; one that fails them
// becomes a corrupted response. Any other status is read as a service error, a corrupted response
// or no answer at all. It records the outcome in responseInfo and leaves the decision to retry or
// throw to its callers.
template <typename Request, typename Result>
void QBXClientImpl::ProcessInternal(RequestContext<Request, Result>& context) {
    HttpConnection& connection = *context.connection;
    ResponseInfo& info = context.responseInfo;
    info.httpStatus = connection.SendRequest();
    const ResponseHeaderMap& headers = connection.GetResponseHeaders();
    context.profiling.KeepTimeWithState(kProfSendRequest);
    if (DebugEnabled()) {
        std::string headerText;
        for (const auto& [name, value] : headers) {
            // Masked twice: first by the name of the header, then by what the remaining value
            // contains.
            headerText += name + ":" + WcomSecretMask::maskAnswer(WcomSecretMask::maskHeaderValue(name, value)) + " ";
        }
        std::string body;
        // The body is binary protobuf, so Base64 keeps the log entry to one readable line.
        QBXHelper::Base64Encode(connection.GetResponseBody(), &body);
        LOG(INFO) << "[DEBUG] Response Info ## [Action]: " << context.action << " [Status]: " << info.httpStatus
                  << " [Retry]: " << context.retryCount << " [Headers]: " << headerText << " [Body]: " << body;
    }
    const bool checkMd5 = mConfiguration.EnableCheckResponseMD5;
    if (info.httpStatus >= 200 && info.httpStatus <= 299) {
        // The id is read first, so the warning of a digest mismatch can name the request. The
        // digest is compared only when the id was found.
        InnerError check = ParseRequestId(context, headers);
        if (check.code == 0 && checkMd5) {
            check = ValidateContent(context, headers);
        }
        if (check.code == 0) {
            LogTraceInfo(context, headers);
            // Reached only after the checks, so a body that does not match its digest is never
            // parsed.
            QBXProtocolBuilder::ParseProtobufResponse(connection.GetResponseBody(), &context.result,
                                                      &context.responseMessage);
            if (context.responseMessage && DebugEnabled()) {
                LOG(INFO) << "[DEBUG] Response Info ## [Action]: " << context.action
                          << " [RequestId]: " << info.requestId << " [TraceId]: " << info.traceId;
            }
        } else {
            info.errorCode = kErrorCode_CorruptedResponse;
            info.errorMessage = check.message;
            // Drops a message left from an earlier attempt. HandleRequest and
            // FinishProcessInternal take a non-null message as the sign of a good answer, and an
            // old one would pass for this one's.
            context.responseMessage.reset();
        }
        context.profiling.KeepTimeWithState(kProfPostProcess);
        return;
    }
    // An answer without a request id did not come from the service (a proxy, a balancer):
    // it is treated like no answer at all, and its body is not read.
    InnerError check = ParseRequestId(context, headers);
    // ParseRequestId gives 0 or 2, so the digest is looked at only when the id is present. A
    // missing digest header also gives 2 and ends in the last branch below.
    if (check.code != 2 && checkMd5) {
        check = ValidateContent(context, headers);
    }
    if (check.code == 0) {
        LogTraceInfo(context, headers);
        Error error;
        QBXProtocolBuilder::ParseErrorResponse(connection.GetResponseBody(), &error, &context.responseMessage);
        // The service's words may echo the request and run to any length: they are bounded,
        // and their credentials hidden, before they reach a log line or an exception.
        info.errorCode = WcomShownText::serviceAnswer(error.GetCode());
        info.errorMessage = WcomShownText::serviceAnswer(error.GetMessage());
        LOG(WARNING) << "Response Info ## [Action]: " << context.action << " [Status]: " << info.httpStatus
                     << " [RetryCount]: " << context.retryCount << " [RequestId]: " << info.requestId
                     << " [TraceId]: " << info.traceId << " [ErrorCode]: " << info.errorCode
                     << " [ErrorMessage]: " << info.errorMessage;
    } else if (check.code == 1) {
        // The id was there but the body is damaged, so no error is read from it. The status is
        // kept, and the exception carries this code instead of the service's.
        info.errorCode = kErrorCode_CorruptedResponse;
        info.errorMessage = check.message;
    } else {
        // The text comes from the transport. errorCode stays empty, as HandleRequest cleared it,
        // and that is what the strategy gets to see.
        info.errorMessage = connection.GetCurlMessage();
        LOG(WARNING) << "Response Info ## [Action]: " << context.action << " [Status]: " << info.httpStatus
                     << " [RetryCount]: " << context.retryCount << " [TraceId]: " << info.traceId
                     << " [ErrorMessage]: " << info.errorMessage;
    }
    context.profiling.KeepTimeWithState(kProfPostProcess);
}

// Runs once, after the last attempt. A result is filled only from a 200 with a parsed message;
// otherwise it ends in an exception. The profiling line is written before any throw, so slow
// failures are logged as well.
template <typename Request, typename Result>
void QBXClientImpl::FinishProcessInternal(RequestContext<Request, Result>& context) {
    ResponseInfo& info = context.responseInfo;
    const bool answered = info.httpStatus == 200 && context.responseMessage;
    if (answered) {
        // The result of a batch write is read against a request message as well as the answer. The
        // choice is made at compile time, so the three-argument call is not compiled for the other
        // result types.
        if constexpr (std::is_same_v<Result, std::shared_ptr<BatchWriteRowResult>>) {
            QBXProtocolBuilder::ParseProtobufResult(context.firstRequestMessage, context.responseMessage,
                                                    &context.result);
        } else {
            QBXProtocolBuilder::ParseProtobufResult(context.responseMessage, &context.result);
        }
        context.result->SetRequestId(info.requestId);
        context.result->SetTraceId(info.traceId);
    }
    context.profiling.KeepTimeWithState(kProfFinishProcess);
    // The total spans all attempts, the pauses between them and the wait for a connection. The
    // default threshold is 100000 microseconds; a threshold of 0 logs every request whose clock
    // did not run backwards.
    if (context.profiling.GetTotalTime() >= mThresholdInUsec) {
        LOG(INFO) << "Profiling Info ## [Action]: " << context.action << " [Status]: " << info.httpStatus
                  << " [RequestId]: " << info.requestId << " [Profiling]: " << context.profiling.GetProfilingInfo();
    }
    // The service or something before it answered with an error status, so code, ids and status go
    // along in the exception.
    if (info.httpStatus > 200) {
        throw QBXException(info.errorCode, info.errorMessage, info.requestId, info.traceId, info.httpStatus);
    }
    // What remains is a 200 that failed its checks, or a status below 200 such as a send that got
    // no answer. Only the message and the trace id are passed on; the corrupted-response code is
    // not.
    if (!answered) {
        throw QBXClientException(info.errorMessage, info.traceId);
    }
}

// The context lives on the stack of this call, which is what lets several threads share one
// engine. It returns only when a result was filled, since every other ending throws. The template
// can stay in this source file because its callers are all here.
template <typename Request, typename Result>
std::shared_ptr<typename Result::element_type> QBXClientImpl::Run(const std::string& action, const Request& request) {
    RequestContext<Request, Result> context;
    context.action = action;
    context.request = request;
    HandleRequest(context);
    return context.result;
}

// As in the other actions, only the request type, the result type and the action name are chosen
// here; the types select the overloads that build the message and read the answer.
std::shared_ptr<CreateTableResult> QBXClientImpl::CreateTable(const std::shared_ptr<CreateTableRequest>& request) {
    return Run<std::shared_ptr<CreateTableRequest>, std::shared_ptr<CreateTableResult>>(kAPICreateTable, request);
}

// The null pointer still has the type ListTableRequest, which the overloads need in order to pick
// the right message.
std::shared_ptr<ListTableResult> QBXClientImpl::ListTable() {
    return Run<std::shared_ptr<ListTableRequest>, std::shared_ptr<ListTableResult>>(kAPIListTable, nullptr);
}

std::shared_ptr<DeleteTableResult> QBXClientImpl::DeleteTable(const std::shared_ptr<DeleteTableRequest>& request) {
    return Run<std::shared_ptr<DeleteTableRequest>, std::shared_ptr<DeleteTableResult>>(kAPIDeleteTable, request);
}

std::shared_ptr<GetRowResult> QBXClientImpl::GetRow(const std::shared_ptr<GetRowRequest>& request) {
    return Run<std::shared_ptr<GetRowRequest>, std::shared_ptr<GetRowResult>>(kAPIGetRow, request);
}

// Single-row writes have their own RepeatsHarmlessly overloads, so a put with a condition or an
// auto-increment key is not resent when its outcome is unclear.
std::shared_ptr<PutRowResult> QBXClientImpl::PutRow(const std::shared_ptr<PutRowRequest>& request) {
    return Run<std::shared_ptr<PutRowRequest>, std::shared_ptr<PutRowResult>>(kAPIPutRow, request);
}

std::shared_ptr<UpdateRowResult> QBXClientImpl::UpdateRow(const std::shared_ptr<UpdateRowRequest>& request) {
    return Run<std::shared_ptr<UpdateRowRequest>, std::shared_ptr<UpdateRowResult>>(kAPIUpdateRow, request);
}

std::shared_ptr<DeleteRowResult> QBXClientImpl::DeleteRow(const std::shared_ptr<DeleteRowRequest>& request) {
    return Run<std::shared_ptr<DeleteRowRequest>, std::shared_ptr<DeleteRowResult>>(kAPIDeleteRow, request);
}

// Being a batch action, its 200 answers are merged attempt by attempt, and the result is read when
// the loop is over.
std::shared_ptr<BatchGetRowResult> QBXClientImpl::BatchGetRow(const std::shared_ptr<BatchGetRowRequest>& request) {
    return Run<std::shared_ptr<BatchGetRowRequest>, std::shared_ptr<BatchGetRowResult>>(kAPIBatchGetRow, request);
}

// Follows both special paths: the merge of batch answers, and the rule that stops repeating when
// any change in it is not harmless to apply twice.
std::shared_ptr<BatchWriteRowResult> QBXClientImpl::BatchWriteRow(
    const std::shared_ptr<BatchWriteRowRequest>& request) {
    return Run<std::shared_ptr<BatchWriteRowRequest>, std::shared_ptr<BatchWriteRowResult>>(kAPIBatchWriteRow, request);
}

std::shared_ptr<RowRangeIterator> QBXClientImpl::GetRangeIterator(const std::shared_ptr<GetRangeRequest>& request) {
    // Checked here because the next line dereferences the pointer.
    if (!request) throw QBXClientException("GetRangeRequest is null.");
    return std::make_shared<RowRangeIterator>(*this, *request);
}

// Fetches one page per call; walking all pages is the work of the iterator above.
std::shared_ptr<GetRangeResult> QBXClientImpl::GetRange(const std::shared_ptr<GetRangeRequest>& request) {
    return Run<std::shared_ptr<GetRangeRequest>, std::shared_ptr<GetRangeResult>>(kAPIGetRange, request);
}

// No RepeatsHarmlessly overload takes the three transaction requests, so whether they are sent
// again is up to the retry strategy alone.
std::shared_ptr<StartLocalTransactionResult> QBXClientImpl::StartLocalTransaction(
    const std::shared_ptr<StartLocalTransactionRequest>& request) {
    return Run<std::shared_ptr<StartLocalTransactionRequest>, std::shared_ptr<StartLocalTransactionResult>>(
        kAPIStartLocalTransaction, request);
}

std::shared_ptr<CommitTransactionResult> QBXClientImpl::CommitTransaction(
    const std::shared_ptr<CommitTransactionRequest>& request) {
    return Run<std::shared_ptr<CommitTransactionRequest>, std::shared_ptr<CommitTransactionResult>>(
        kAPICommitTransaction, request);
}

std::shared_ptr<AbortTransactionResult> QBXClientImpl::AbortTransaction(
    const std::shared_ptr<AbortTransactionRequest>& request) {
    return Run<std::shared_ptr<AbortTransactionRequest>, std::shared_ptr<AbortTransactionResult>>(kAPIAbortTransaction,
                                                                                                  request);
}

std::shared_ptr<DescribeTableResult> QBXClientImpl::DescribeTable(
    const std::shared_ptr<DescribeTableRequest>& request) {
    return Run<std::shared_ptr<DescribeTableRequest>, std::shared_ptr<DescribeTableResult>>(kAPIDescribeTable, request);
}

std::shared_ptr<UpdateTableResult> QBXClientImpl::UpdateTable(const std::shared_ptr<UpdateTableRequest>& request) {
    return Run<std::shared_ptr<UpdateTableRequest>, std::shared_ptr<UpdateTableResult>>(kAPIUpdateTable, request);
}

std::shared_ptr<CreateIndexResult> QBXClientImpl::CreateIndex(const std::shared_ptr<CreateIndexRequest>& request) {
    return Run<std::shared_ptr<CreateIndexRequest>, std::shared_ptr<CreateIndexResult>>(kAPICreateIndex, request);
}

std::shared_ptr<DropIndexResult> QBXClientImpl::DropIndex(const std::shared_ptr<DropIndexRequest>& request) {
    return Run<std::shared_ptr<DropIndexRequest>, std::shared_ptr<DropIndexResult>>(kAPIDropIndex, request);
}

// Posts to ComputeSplitPointsBySize, a name that differs from the method's.
std::shared_ptr<ComputeSplitsBySizeResult> QBXClientImpl::ComputeSplitsBySize(
    const std::shared_ptr<ComputeSplitsBySizeRequest>& request) {
    return Run<std::shared_ptr<ComputeSplitsBySizeRequest>, std::shared_ptr<ComputeSplitsBySizeResult>>(
        kAPIComputeSplitPointsBySize, request);
}

std::shared_ptr<DescribeTableSecretResult> QBXClientImpl::DescribeTableSecret(
    const std::shared_ptr<DescribeTableSecretRequest>& request) {
    return Run<std::shared_ptr<DescribeTableSecretRequest>, std::shared_ptr<DescribeTableSecretResult>>(
        kAPIDescribeTableSecret, request);
}

}  // namespace tavlon::lorvane
