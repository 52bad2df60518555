// Where the client's objects and the protocol messages meet: each action's request object
// becomes its request message, and an answer's body becomes its response message and then
// the action's result. Static operations without state, safe on any thread. Every failure
// is a QBXClientException; nothing is sent for a request that fails here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/qbx/coreimpl/qbx_request.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_result.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_table_request.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_table_result.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_types.h"

namespace google::protobuf {
class Message;
}  // namespace google::protobuf

namespace tavlon::lorvane {

using Message = google::protobuf::Message;

class QBXProtocolBuilder {
public:
    QBXProtocolBuilder() = delete;

    // Request side: a new message of the action's type in *message, then filled.
    static void BuildProtobufRequest(const std::shared_ptr<CreateTableRequest>& request,
                                     std::shared_ptr<Message>* message);
    static void BuildProtobufRequest(const std::shared_ptr<ListTableRequest>& request,
                                     std::shared_ptr<Message>* message);
    static void BuildProtobufRequest(const std::shared_ptr<DeleteTableRequest>& request,
                                     std::shared_ptr<Message>* message);
    static void BuildProtobufRequest(const std::shared_ptr<GetRowRequest>& request, std::shared_ptr<Message>* message);
    static void BuildProtobufRequest(const std::shared_ptr<PutRowRequest>& request, std::shared_ptr<Message>* message);
    static void BuildProtobufRequest(const std::shared_ptr<UpdateRowRequest>& request,
                                     std::shared_ptr<Message>* message);
    static void BuildProtobufRequest(const std::shared_ptr<DeleteRowRequest>& request,
                                     std::shared_ptr<Message>* message);
    static void BuildProtobufRequest(const std::shared_ptr<BatchGetRowRequest>& request,
                                     std::shared_ptr<Message>* message);
    static void BuildProtobufRequest(const std::shared_ptr<BatchWriteRowRequest>& request,
                                     std::shared_ptr<Message>* message);
    static void BuildProtobufRequest(const std::shared_ptr<GetRangeRequest>& request,
                                     std::shared_ptr<Message>* message);
    static void BuildProtobufRequest(const std::shared_ptr<StartLocalTransactionRequest>& request,
                                     std::shared_ptr<Message>* message);
    static void BuildProtobufRequest(const std::shared_ptr<CommitTransactionRequest>& request,
                                     std::shared_ptr<Message>* message);
    static void BuildProtobufRequest(const std::shared_ptr<AbortTransactionRequest>& request,
                                     std::shared_ptr<Message>* message);
    static void BuildProtobufRequest(const std::shared_ptr<DescribeTableRequest>& request,
                                     std::shared_ptr<Message>* message);
    static void BuildProtobufRequest(const std::shared_ptr<UpdateTableRequest>& request,
                                     std::shared_ptr<Message>* message);
    static void BuildProtobufRequest(const std::shared_ptr<CreateIndexRequest>& request,
                                     std::shared_ptr<Message>* message);
    static void BuildProtobufRequest(const std::shared_ptr<DropIndexRequest>& request,
                                     std::shared_ptr<Message>* message);
    static void BuildProtobufRequest(const std::shared_ptr<ComputeSplitsBySizeRequest>& request,
                                     std::shared_ptr<Message>* message);
    static void BuildProtobufRequest(const std::shared_ptr<DescribeTableSecretRequest>& request,
                                     std::shared_ptr<Message>* message);

    // Response side: the body of a 2xx answer decoded into the action's response message
    // ("Invalid response body." when it does not decode); `result` is not touched.
    static void ParseProtobufResponse(const std::string& body, std::shared_ptr<CreateTableResult>* result,
                                      std::shared_ptr<Message>* message);
    static void ParseProtobufResponse(const std::string& body, std::shared_ptr<ListTableResult>* result,
                                      std::shared_ptr<Message>* message);
    static void ParseProtobufResponse(const std::string& body, std::shared_ptr<DeleteTableResult>* result,
                                      std::shared_ptr<Message>* message);
    static void ParseProtobufResponse(const std::string& body, std::shared_ptr<GetRowResult>* result,
                                      std::shared_ptr<Message>* message);
    static void ParseProtobufResponse(const std::string& body, std::shared_ptr<PutRowResult>* result,
                                      std::shared_ptr<Message>* message);
    static void ParseProtobufResponse(const std::string& body, std::shared_ptr<UpdateRowResult>* result,
                                      std::shared_ptr<Message>* message);
    static void ParseProtobufResponse(const std::string& body, std::shared_ptr<DeleteRowResult>* result,
                                      std::shared_ptr<Message>* message);
    static void ParseProtobufResponse(const std::string& body, std::shared_ptr<BatchGetRowResult>* result,
                                      std::shared_ptr<Message>* message);
    static void ParseProtobufResponse(const std::string& body, std::shared_ptr<BatchWriteRowResult>* result,
                                      std::shared_ptr<Message>* message);
    static void ParseProtobufResponse(const std::string& body, std::shared_ptr<GetRangeResult>* result,
                                      std::shared_ptr<Message>* message);
    static void ParseProtobufResponse(const std::string& body, std::shared_ptr<StartLocalTransactionResult>* result,
                                      std::shared_ptr<Message>* message);
    static void ParseProtobufResponse(const std::string& body, std::shared_ptr<CommitTransactionResult>* result,
                                      std::shared_ptr<Message>* message);
    static void ParseProtobufResponse(const std::string& body, std::shared_ptr<AbortTransactionResult>* result,
                                      std::shared_ptr<Message>* message);
    static void ParseProtobufResponse(const std::string& body, std::shared_ptr<DescribeTableResult>* result,
                                      std::shared_ptr<Message>* message);
    static void ParseProtobufResponse(const std::string& body, std::shared_ptr<UpdateTableResult>* result,
                                      std::shared_ptr<Message>* message);
    static void ParseProtobufResponse(const std::string& body, std::shared_ptr<CreateIndexResult>* result,
                                      std::shared_ptr<Message>* message);
    static void ParseProtobufResponse(const std::string& body, std::shared_ptr<DropIndexResult>* result,
                                      std::shared_ptr<Message>* message);
    static void ParseProtobufResponse(const std::string& body, std::shared_ptr<ComputeSplitsBySizeResult>* result,
                                      std::shared_ptr<Message>* message);
    static void ParseProtobufResponse(const std::string& body, std::shared_ptr<DescribeTableSecretResult>* result,
                                      std::shared_ptr<Message>* message);
    // The body of any other answer: the service's Error.
    static void ParseErrorResponse(const std::string& body, Error* error, std::shared_ptr<Message>* message);

    // The decoded response message as the action's result.
    static void ParseProtobufResult(const std::shared_ptr<Message>& message,
                                    std::shared_ptr<CreateTableResult>* result);
    static void ParseProtobufResult(const std::shared_ptr<Message>& message, std::shared_ptr<ListTableResult>* result);
    static void ParseProtobufResult(const std::shared_ptr<Message>& message,
                                    std::shared_ptr<DeleteTableResult>* result);
    static void ParseProtobufResult(const std::shared_ptr<Message>& message, std::shared_ptr<GetRowResult>* result);
    static void ParseProtobufResult(const std::shared_ptr<Message>& message, std::shared_ptr<PutRowResult>* result);
    static void ParseProtobufResult(const std::shared_ptr<Message>& message, std::shared_ptr<UpdateRowResult>* result);
    static void ParseProtobufResult(const std::shared_ptr<Message>& message, std::shared_ptr<DeleteRowResult>* result);
    static void ParseProtobufResult(const std::shared_ptr<Message>& message,
                                    std::shared_ptr<BatchGetRowResult>* result);
    static void ParseProtobufResult(const std::shared_ptr<Message>& message,
                                    std::shared_ptr<DescribeTableResult>* result);
    static void ParseProtobufResult(const std::shared_ptr<Message>& message,
                                    std::shared_ptr<UpdateTableResult>* result);
    static void ParseProtobufResult(const std::shared_ptr<Message>& message,
                                    std::shared_ptr<CreateIndexResult>* result);
    static void ParseProtobufResult(const std::shared_ptr<Message>& message, std::shared_ptr<DropIndexResult>* result);
    static void ParseProtobufResult(const std::shared_ptr<Message>& message,
                                    std::shared_ptr<ComputeSplitsBySizeResult>* result);
    static void ParseProtobufResult(const std::shared_ptr<Message>& message,
                                    std::shared_ptr<DescribeTableSecretResult>* result);
    // A batch write's row results are filed as put, update or delete by the request rows
    // they answer, so the first request message comes along.
    static void ParseProtobufResult(const std::shared_ptr<Message>& request, const std::shared_ptr<Message>& message,
                                    std::shared_ptr<BatchWriteRowResult>* result);
    static void ParseProtobufResult(const std::shared_ptr<Message>& message, std::shared_ptr<GetRangeResult>* result);
    static void ParseProtobufResult(const std::shared_ptr<Message>& message,
                                    std::shared_ptr<StartLocalTransactionResult>* result);
    static void ParseProtobufResult(const std::shared_ptr<Message>& message,
                                    std::shared_ptr<CommitTransactionResult>* result);
    static void ParseProtobufResult(const std::shared_ptr<Message>& message,
                                    std::shared_ptr<AbortTransactionResult>* result);

    // Between the attempts of a batch action: checks that the answer holds exactly the
    // tables and rows the sent request asked for ("Invalid response body." otherwise), keeps
    // one merged answer across attempts, replaces the request by the rows that failed and
    // lists their errors. Other actions: nothing.
    static void MergeBatchResponse(const std::string& action, std::shared_ptr<Message>& firstRequestMessage,
                                   std::shared_ptr<Message>& mergedResponseMessage,
                                   std::shared_ptr<Message>& requestMessage, std::shared_ptr<Message>& responseMessage,
                                   std::vector<Error>* errors);

    // "InfMin or InfMax is allowed in GetRange only." for a key holding an infinite value.
    static void CheckPrimaryKeyInfValue(const PrimaryKey& key);
    // A column condition as the bytes of a serialized Filter.
    static std::string ToFilter(const ColumnCondition* condition);
};

}  // namespace tavlon::lorvane
