// Where the client's objects and the protocol messages meet: each action's request object
// becomes its request message, and an answer's body becomes its response message and then
// the action's result. Static operations without state, safe on any thread. Every failure
// is a QBXClientException; nothing is sent for a request that fails here.
#pragma once

#include <memory>
#include <string>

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

    // "InfMin or InfMax is allowed in GetRange only." for a key holding an infinite value.
    static void CheckPrimaryKeyInfValue(const PrimaryKey& key);
    // A column condition as the bytes of a serialized Filter.
    static std::string ToFilter(const ColumnCondition* condition);
};

}  // namespace tavlon::lorvane
