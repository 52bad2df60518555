#include "wirax-cloud/core/qbx/coreimpl/qbx_protocol_builder.h"

#include "wirax-cloud/core/qbx/coreimpl/plain_buffer_builder.h"
#include "wirax-cloud/core/qbx/coreimpl/plain_buffer_coded_stream.h"
#include "wirax-cloud/core/qbx/coreimpl/plain_buffer_stream.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_exception.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_helper.h"
#include "wirax-cloud/core/qbx/proto/lor_vane.pb.h"
#include "wirax-cloud/core/qbx/proto/lor_vane_filter.pb.h"

namespace tavlon::lorvane {

namespace pb = com::tavlon::lorvane::protocol;

namespace {

[[noreturn]] void Unsupported(const std::string& what, int64_t value) {
    throw QBXClientException(what + QBXHelper::Int64ToString(value));
}

template <typename Enum>
Enum Checked(int64_t value, int64_t low, int64_t high, const std::string& what) {
    if (value < low || value > high) {
        Unsupported(what, value);
    }
    return static_cast<Enum>(value);
}

pb::PrimaryKeyType ToPrimaryKeyType(PrimaryKeyType type) {
    return Checked<pb::PrimaryKeyType>(type, 1, 3, "Unsupported primary key type: ");
}

pb::DefinedColumnType ToDefinedColumnType(DefinedColumnType type) {
    const int64_t value = type;
    if (value != 1 && value != 2 && value != 3 && value != 4 && value != 7) {
        Unsupported("Unsupported defined column type ", value);
    }
    return static_cast<pb::DefinedColumnType>(value);
}

pb::RowExistenceExpectation ToRowExistence(RowExistenceExpectation expectation) {
    return Checked<pb::RowExistenceExpectation>(expectation, 0, 2, "Unsupported RowExistenceExpectation type: ");
}

pb::ReturnType ToReturnType(ReturnType type) {
    return Checked<pb::ReturnType>(type, 0, 2, "Unsupported ReturnContent: ");
}

std::string SerializeOrRefuse(const google::protobuf::MessageLite& message) {
    std::string bytes;
    if (!message.SerializeToString(&bytes)) {
        throw QBXClientException("Invalid filter.");
    }
    return bytes;
}

void ToTimeRange(const TimeRange& range, pb::TimeRange* message) {
    // A range one millisecond wide is one exact version.
    if (range.GetMinStamp() < INT64_MAX && range.GetMaxStamp() == range.GetMinStamp() + 1) {
        message->set_specific_time(range.GetMinStamp());
    } else {
        message->set_start_time(range.GetMinStamp());
        message->set_end_time(range.GetMaxStamp());
    }
}

void ToCondition(const Condition& condition, pb::Condition* message) {
    message->set_row_existence(ToRowExistence(condition.GetRowCondition()));
    if (condition.GetColumnCondition()) {
        message->set_column_condition(QBXProtocolBuilder::ToFilter(condition.GetColumnCondition().get()));
    }
}

void CheckKeyPresent(const PrimaryKey& key) {
    if (key.GetPrimaryKeyColumnsSize() == 0) {
        throw QBXClientException("Primary key is not set.");
    }
    QBXProtocolBuilder::CheckPrimaryKeyInfValue(key);
}

// The frame of the single-row writes: table, row bytes, return content and condition.
template <typename Message, typename Change>
void BuildRowWrite(const Change& change, bool checkColumns, bool returnColumnNames, const std::string& transactionId,
                   Message* message, std::string* rowBytes) {
    message->set_table_name(change.GetTableName());
    CheckKeyPresent(change.GetPrimaryKey());
    if (checkColumns && change.GetColumnsSize() == 0) {
        throw QBXClientException("Column is not set.");
    }
    *rowBytes = PlainBufferBuilder::SerializeForRow(change);
    pb::ReturnContent* returnContent = message->mutable_return_content();
    returnContent->set_return_type(ToReturnType(change.GetReturnType()));
    if (returnColumnNames) {
        for (const std::string& name : change.getReturnColumnNames()) {
            returnContent->add_return_column_names(name);
        }
    }
    ToCondition(change.GetCondition(), message->mutable_condition());
    if (!transactionId.empty()) {
        message->set_transaction_id(transactionId);
    }
}

template <typename Response>
void ParseBody(const std::string& body, std::shared_ptr<Message>* message) {
    auto response = std::make_shared<Response>();
    *message = response;
    if (!response->ParseFromString(body)) {
        throw QBXClientException("Invalid response body.");
    }
}

// The decoded message of this action; a slot holding another kind is a broken pipeline.
template <typename Response>
const Response& Expect(const std::shared_ptr<Message>& message) {
    const auto* response = dynamic_cast<const Response*>(message.get());
    if (response == nullptr) {
        throw QBXClientException("Invalid response body.");
    }
    return *response;
}

ConsumedCapacity ToConsumedCapacity(const pb::ConsumedCapacity& consumed) {
    CapacityUnit unit;
    if (consumed.capacity_unit().has_read()) {
        unit.SetReadCapacityUnit(consumed.capacity_unit().read());
    }
    if (consumed.capacity_unit().has_write()) {
        unit.SetWriteCapacityUnit(consumed.capacity_unit().write());
    }
    return ConsumedCapacity(unit);
}

std::shared_ptr<Row> ReadRow(const std::string& bytes) {
    PlainBufferInputStream input(bytes);
    PlainBufferCodedInputStream coded(&input);
    return coded.ReadRow();
}

template <typename Result, typename Response>
void ParseRowWriteResult(const std::shared_ptr<Message>& message, std::shared_ptr<Result>* result) {
    *result = std::make_shared<Result>();
    const auto& response = Expect<Response>(message);
    (*result)->SetConsumedCapacity(ToConsumedCapacity(response.consumed()));
    if (response.has_row() && !response.row().empty()) {
        (*result)->SetRow(ReadRow(response.row()));
    }
}

}  // namespace

void QBXProtocolBuilder::CheckPrimaryKeyInfValue(const PrimaryKey& key) {
    for (const PrimaryKeyColumn& column : key.GetPrimaryKeyColumns()) {
        if (column.GetValue().IsInfMin() || column.GetValue().IsInfMax()) {
            throw QBXClientException("InfMin or InfMax is allowed in GetRange only.");
        }
    }
}

std::string QBXProtocolBuilder::ToFilter(const ColumnCondition* condition) {
    if (condition == nullptr) {
        throw QBXClientException("Invalid filter.");
    }
    pb::Filter filter;
    if (const auto* single = dynamic_cast<const SingleColumnCondition*>(condition)) {
        filter.set_type(pb::FT_SINGLE_COLUMN_VALUE);
        pb::SingleColumnValueFilter message;
        message.set_comparator(
            Checked<pb::ComparatorType>(single->GetCompareOperator(), 1, 6, "Unsupported compare operator: "));
        message.set_column_name(single->GetColumnName());
        message.set_column_value(PlainBufferBuilder::SerializeColumnValue(single->GetColumnValue()));
        message.set_filter_if_missing(!single->GetPassIfMissing());
        message.set_latest_version_only(single->GetLatestVersionsOnly());
        filter.set_filter(SerializeOrRefuse(message));
    } else if (const auto* composite = dynamic_cast<const CompositeColumnCondition*>(condition)) {
        filter.set_type(pb::FT_COMPOSITE_COLUMN_VALUE);
        pb::CompositeColumnValueFilter message;
        message.set_combinator(
            Checked<pb::LogicalOperator>(composite->GetLogicOperator(), 1, 3, "Unsupported logic operator: "));
        for (const auto& sub : composite->GetSubConditions()) {
            pb::Filter parsed;
            if (!parsed.ParseFromString(ToFilter(sub.get()))) {
                throw QBXClientException("Invalid filter.");
            }
            *message.add_sub_filters() = std::move(parsed);
        }
        filter.set_filter(SerializeOrRefuse(message));
    } else {
        Unsupported("Unsupported filter type: ", condition->GetColumnConditionType());
    }
    return SerializeOrRefuse(filter);
}

void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<CreateTableRequest>& request,
                                              std::shared_ptr<Message>* message) {
    auto built = std::make_shared<pb::CreateTableRequest>();
    *message = built;
    const TableMeta& meta = request->GetTableMeta();
    pb::TableMeta* tableMeta = built->mutable_table_meta();
    tableMeta->set_table_name(meta.GetTableName());
    if (meta.GetPrimaryKeySchemas().empty()) {
        throw QBXClientException("Primary key schema is not set.");
    }
    for (const PrimaryKeySchema& schema : meta.GetPrimaryKeySchemas()) {
        pb::PrimaryKeySchema* entry = tableMeta->add_primary_key();
        entry->set_name(schema.GetName());
        entry->set_type(ToPrimaryKeyType(schema.GetType()));
        if (schema.HasOption()) {
            entry->set_option(
                Checked<pb::PrimaryKeyOption>(schema.GetOption(), 1, 1, "Unsupported primary key option: "));
        }
    }
    for (const DefinedColumnSchema& schema : meta.GetDefinedColumnSchemas()) {
        pb::DefinedColumnSchema* entry = tableMeta->add_defined_column();
        entry->set_name(schema.GetName());
        entry->set_type(ToDefinedColumnType(schema.GetType()));
    }
    const CapacityUnit& unit = request->GetReservedThroughput().GetCapacityUnit();
    pb::CapacityUnit* capacity = built->mutable_reserved_throughput()->mutable_capacity_unit();
    if (unit.HasReadCapacityUnit()) {
        capacity->set_read(unit.GetReadCapacityUnit());
    }
    if (unit.HasWriteCapacityUnit()) {
        capacity->set_write(unit.GetWriteCapacityUnit());
    }
    const TableOptions& options = request->GetTableOptions();
    pb::TableOptions* tableOptions = built->mutable_table_options();
    if (options.HasTimeToLive()) {
        tableOptions->set_time_to_live(options.GetTimeToLive());
    }
    if (options.HasMaxVersions()) {
        tableOptions->set_max_versions(options.GetMaxVersions());
    }
    if (options.HasBloomFilterType()) {
        tableOptions->set_bloom_filter_type(static_cast<pb::BloomFilterType>(options.GetBloomFilterType()));
    }
    if (options.HasBlockSize()) {
        tableOptions->set_block_size(options.GetBlockSize());
    }
    if (options.HasDeviationCellVersionInSec()) {
        tableOptions->set_deviation_cell_version_in_sec(options.GetDeviationCellVersionInSec());
    }
    if (request->HasPartitionRanges()) {
        for (const PartitionRange& range : request->GetPartitionRanges()) {
            pb::PartitionRange* entry = built->add_partitions();
            entry->set_begin(PlainBufferBuilder::SerializePrimaryKeyValue(range.GetBegin()));
            entry->set_end(PlainBufferBuilder::SerializePrimaryKeyValue(range.GetEnd()));
        }
    }
    for (const IndexMeta& index : request->GetIndex()) {
        pb::IndexMeta* entry = built->add_index_metas();
        entry->set_name(index.GetIndexName());
        for (const std::string& name : index.GetPrimaryKeyColumns()) {
            entry->add_primary_key(name);
        }
        for (const std::string& name : index.GetAttributeColumns()) {
            entry->add_defined_column(name);
        }
        entry->set_index_type(Checked<pb::IndexType>(index.GetIndexType(), 0, 1, "Unsupported index type "));
        entry->set_index_update_mode(
            Checked<pb::IndexUpdateMode>(index.GetIndexUpdateMode(), 0, 1, "Unsupported index update mode "));
    }
    if (request->HasEnableLocalTxnSet()) {
        built->set_enable_local_txn(request->IsLocalTxnEnabled());
    }
}

void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<ListTableRequest>&,
                                              std::shared_ptr<Message>* message) {
    *message = std::make_shared<pb::ListTableRequest>();
}

void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<DeleteTableRequest>& request,
                                              std::shared_ptr<Message>* message) {
    auto built = std::make_shared<pb::DeleteTableRequest>();
    *message = built;
    built->set_table_name(request->GetTableName());
}

void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<GetRowRequest>& request,
                                              std::shared_ptr<Message>* message) {
    auto built = std::make_shared<pb::GetRowRequest>();
    *message = built;
    const SingleRowQueryCriteria& criteria = request->GetRowQueryCriteria();
    built->set_table_name(criteria.GetTableName());
    CheckKeyPresent(criteria.GetPrimaryKey());
    built->set_primary_key(PlainBufferBuilder::SerializePrimaryKey(criteria.GetPrimaryKey()));
    for (const std::string& name : criteria.GetColumnsToGet()) {
        built->add_columns_to_get(name);
    }
    if (criteria.HasTimeRange()) {
        ToTimeRange(criteria.GetTimeRange(), built->mutable_time_range());
    }
    if (criteria.HasMaxVersions()) {
        built->set_max_versions(criteria.GetMaxVersions());
    }
    if (criteria.HasCacheBlocks()) {
        built->set_cache_blocks(criteria.GetCacheBlocks());
    }
    if (criteria.HasFilter()) {
        built->set_filter(ToFilter(criteria.GetFilter().get()));
    }
    if (!request->GetTransactionId().empty()) {
        built->set_transaction_id(request->GetTransactionId());
    }
}

void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<PutRowRequest>& request,
                                              std::shared_ptr<Message>* message) {
    auto built = std::make_shared<pb::PutRowRequest>();
    *message = built;
    BuildRowWrite(request->GetRowChange(), true, true, request->GetTransactionId(), built.get(), built->mutable_row());
}

void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<UpdateRowRequest>& request,
                                              std::shared_ptr<Message>* message) {
    auto built = std::make_shared<pb::UpdateRowRequest>();
    *message = built;
    BuildRowWrite(request->GetRowChange(), true, true, request->GetTransactionId(), built.get(),
                  built->mutable_row_change());
}

void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<DeleteRowRequest>& request,
                                              std::shared_ptr<Message>* message) {
    auto built = std::make_shared<pb::DeleteRowRequest>();
    *message = built;
    const RowDeleteChange& change = request->GetRowChange();
    built->set_table_name(change.GetTableName());
    CheckKeyPresent(change.GetPrimaryKey());
    built->set_primary_key(PlainBufferBuilder::SerializeForRow(change));
    built->mutable_return_content()->set_return_type(ToReturnType(change.GetReturnType()));
    ToCondition(change.GetCondition(), built->mutable_condition());
    if (!request->GetTransactionId().empty()) {
        built->set_transaction_id(request->GetTransactionId());
    }
}

void QBXProtocolBuilder::ParseProtobufResponse(const std::string& body, std::shared_ptr<CreateTableResult>*,
                                               std::shared_ptr<Message>* message) {
    ParseBody<pb::CreateTableResponse>(body, message);
}

void QBXProtocolBuilder::ParseProtobufResponse(const std::string& body, std::shared_ptr<ListTableResult>*,
                                               std::shared_ptr<Message>* message) {
    ParseBody<pb::ListTableResponse>(body, message);
}

void QBXProtocolBuilder::ParseProtobufResponse(const std::string& body, std::shared_ptr<DeleteTableResult>*,
                                               std::shared_ptr<Message>* message) {
    ParseBody<pb::DeleteTableResponse>(body, message);
}

void QBXProtocolBuilder::ParseProtobufResponse(const std::string& body, std::shared_ptr<GetRowResult>*,
                                               std::shared_ptr<Message>* message) {
    ParseBody<pb::GetRowResponse>(body, message);
}

void QBXProtocolBuilder::ParseProtobufResponse(const std::string& body, std::shared_ptr<PutRowResult>*,
                                               std::shared_ptr<Message>* message) {
    ParseBody<pb::PutRowResponse>(body, message);
}

void QBXProtocolBuilder::ParseProtobufResponse(const std::string& body, std::shared_ptr<UpdateRowResult>*,
                                               std::shared_ptr<Message>* message) {
    ParseBody<pb::UpdateRowResponse>(body, message);
}

void QBXProtocolBuilder::ParseProtobufResponse(const std::string& body, std::shared_ptr<DeleteRowResult>*,
                                               std::shared_ptr<Message>* message) {
    ParseBody<pb::DeleteRowResponse>(body, message);
}

void QBXProtocolBuilder::ParseErrorResponse(const std::string& body, Error* error, std::shared_ptr<Message>* message) {
    ParseBody<pb::Error>(body, message);
    const auto& decoded = static_cast<const pb::Error&>(**message);
    error->SetCode(decoded.code());
    error->SetMessage(decoded.message());
}

void QBXProtocolBuilder::ParseProtobufResult(const std::shared_ptr<Message>&,
                                             std::shared_ptr<CreateTableResult>* result) {
    *result = std::make_shared<CreateTableResult>();
}

void QBXProtocolBuilder::ParseProtobufResult(const std::shared_ptr<Message>& message,
                                             std::shared_ptr<ListTableResult>* result) {
    *result = std::make_shared<ListTableResult>();
    for (const std::string& name : Expect<pb::ListTableResponse>(message).table_names()) {
        (*result)->AddTableName(name);
    }
}

void QBXProtocolBuilder::ParseProtobufResult(const std::shared_ptr<Message>&,
                                             std::shared_ptr<DeleteTableResult>* result) {
    *result = std::make_shared<DeleteTableResult>();
}

void QBXProtocolBuilder::ParseProtobufResult(const std::shared_ptr<Message>& message,
                                             std::shared_ptr<GetRowResult>* result) {
    *result = std::make_shared<GetRowResult>();
    const auto& response = Expect<pb::GetRowResponse>(message);
    (*result)->SetConsumedCapacity(ToConsumedCapacity(response.consumed()));
    if (!response.row().empty()) {
        (*result)->SetRow(ReadRow(response.row()));
    }
}

void QBXProtocolBuilder::ParseProtobufResult(const std::shared_ptr<Message>& message,
                                             std::shared_ptr<PutRowResult>* result) {
    ParseRowWriteResult<PutRowResult, pb::PutRowResponse>(message, result);
}

void QBXProtocolBuilder::ParseProtobufResult(const std::shared_ptr<Message>& message,
                                             std::shared_ptr<UpdateRowResult>* result) {
    ParseRowWriteResult<UpdateRowResult, pb::UpdateRowResponse>(message, result);
}

void QBXProtocolBuilder::ParseProtobufResult(const std::shared_ptr<Message>& message,
                                             std::shared_ptr<DeleteRowResult>* result) {
    ParseRowWriteResult<DeleteRowResult, pb::DeleteRowResponse>(message, result);
}

}  // namespace tavlon::lorvane
