/*
 * Translates the client's request records into Protocol Buffers messages, and the answer bodies
 * back into result records. A call passes through in three steps: BuildProtobufRequest fills a
 * message, ParseProtobufResponse decodes the answer body into a message of the action's own type,
 * and ParseProtobufResult turns that message into the result; between them the messages travel in
 * shared_ptr slots typed by their base. Row and key contents are nested in the messages as
 * plain-buffer bytes. For the batch actions, MergeBatchResponse runs between the last two steps,
 * folding the answer of a retry into the earlier answer and building the next request from the
 * rows that still failed. No state is kept here: what must survive from one round to the next is
 * held in the caller's slots. Bad input and malformed answers surface as QBXClientException.
 */
#include "wirax-cloud/core/qbx/coreimpl/qbx_protocol_builder.h"

#include <type_traits>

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

// The number is appended directly to the text, so the caller's text must bring its own separator:
// "Unsupported index type " with 7 gives "Unsupported index type 7". Being noreturn, it lets a
// caller go on after a failed test without an else branch.
[[noreturn]] void Unsupported(const std::string& what, int64_t value) {
    throw QBXClientException(what + QBXHelper::Int64ToString(value));
}

// Both bounds are inclusive. The value arrives as int64_t so that a model enumeration holding a
// number outside its declared names is compared as a plain number before it is cast. The cast does
// no test of its own, so low to high must cover nothing that the target enumeration does not
// declare; a protocol value added later needs its bound raised here.
template <typename Enum>
Enum Checked(int64_t value, int64_t low, int64_t high, const std::string& what) {
    if (value < low || value > high) {
        Unsupported(what, value);
    }
    return static_cast<Enum>(value);
}

// Accepts 1 to 3; a type of 4, for example, throws "Unsupported primary key type: 4" before
// anything is sent.
pb::PrimaryKeyType ToPrimaryKeyType(PrimaryKeyType type) {
    return Checked<pb::PrimaryKeyType>(type, 1, 3, "Unsupported primary key type: ");
}

// The accepted numbers have a gap: 1 to 4 and 7. A plain range test from 1 to 7 would let 5 and 6
// through, which is why Checked is not used.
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

// SerializeToString returns false when a required field is missing. Filters are nested as bytes
// inside other messages, so an incomplete one has to be refused here, at the level where it
// arises.
std::string SerializeOrRefuse(const google::protobuf::MessageLite& message) {
    std::string bytes;
    if (!message.SerializeToString(&bytes)) {
        throw QBXClientException("Invalid filter.");
    }
    return bytes;
}

// Sends either one exact stamp or a start and an end, never both. A range from 1000 to 1001
// becomes specific_time 1000, while 1000 to 2000 becomes start_time 1000 and end_time 2000.
void ToTimeRange(const TimeRange& range, pb::TimeRange* message) {
    // A range one millisecond wide is one exact version.
    if (range.GetMinStamp() < INT64_MAX && range.GetMaxStamp() == range.GetMinStamp() + 1) {
        // The test against INT64_MAX has to come first: it short-circuits the addition, which
        // would otherwise overflow a signed 64-bit number when the minimum stamp is the largest
        // one.
        message->set_specific_time(range.GetMinStamp());
    } else {
        message->set_start_time(range.GetMinStamp());
        message->set_end_time(range.GetMaxStamp());
    }
}

// The existence expectation is written in every case, the column filter just when the condition
// carries one, so an unconditional change goes out without a filter field.
void ToCondition(const Condition& condition, pb::Condition* message) {
    message->set_row_existence(ToRowExistence(condition.GetRowCondition()));
    if (condition.GetColumnCondition()) {
        message->set_column_condition(QBXProtocolBuilder::ToFilter(condition.GetColumnCondition().get()));
    }
}

// Copies a count just when it was set, which keeps "not given" distinct from zero. The
// capacity_unit submessage is created by the mutable call even when neither count is set.
void ToReservedThroughput(const ReservedThroughput& throughput, pb::ReservedThroughput* message) {
    const CapacityUnit& unit = throughput.GetCapacityUnit();
    pb::CapacityUnit* capacity = message->mutable_capacity_unit();
    if (unit.HasReadCapacityUnit()) {
        capacity->set_read(unit.GetReadCapacityUnit());
    }
    if (unit.HasWriteCapacityUnit()) {
        capacity->set_write(unit.GetWriteCapacityUnit());
    }
}

// Each option is sent only if the caller set it. Reading an unset one throws, and writing a
// default in its place would look to the receiver like a deliberate choice, so the presence tests
// must stay paired with the getters.
void ToTableOptions(const TableOptions& options, pb::TableOptions* message) {
    if (options.HasTimeToLive()) {
        message->set_time_to_live(options.GetTimeToLive());
    }
    if (options.HasMaxVersions()) {
        message->set_max_versions(options.GetMaxVersions());
    }
    if (options.HasBloomFilterType()) {
        message->set_bloom_filter_type(static_cast<pb::BloomFilterType>(options.GetBloomFilterType()));
    }
    if (options.HasBlockSize()) {
        message->set_block_size(options.GetBlockSize());
    }
    if (options.HasDeviationCellVersionInSec()) {
        message->set_deviation_cell_version_in_sec(options.GetDeviationCellVersionInSec());
    }
}

// Shared by table creation and index creation. The model's attribute columns travel as
// defined_column, and the order of both name lists is kept. The type and the update mode each
// accept 0 or 1.
void ToIndexMeta(const IndexMeta& index, pb::IndexMeta* message) {
    message->set_name(index.GetIndexName());
    for (const std::string& name : index.GetPrimaryKeyColumns()) {
        message->add_primary_key(name);
    }
    for (const std::string& name : index.GetAttributeColumns()) {
        message->add_defined_column(name);
    }
    message->set_index_type(Checked<pb::IndexType>(index.GetIndexType(), 0, 1, "Unsupported index type "));
    message->set_index_update_mode(
        Checked<pb::IndexUpdateMode>(index.GetIndexUpdateMode(), 0, 1, "Unsupported index update mode "));
}

// The reverse of the copy in ToReservedThroughput: a count missing from the message stays unset in
// the record rather than turning into zero.
CapacityUnit ToCapacityUnit(const pb::CapacityUnit& message) {
    CapacityUnit unit;
    if (message.has_read()) {
        unit.SetReadCapacityUnit(message.read());
    }
    if (message.has_write()) {
        unit.SetWriteCapacityUnit(message.write());
    }
    return unit;
}

// The model's enumerations carry the protocol's numbers; the parser already refused any
// number its schema does not declare, and the model declares the same ones.
TableOptions FromTableOptions(const pb::TableOptions& message) {
    // Mirrors ToTableOptions field by field, so an option added to one of them needs its
    // counterpart in the other. Options absent from the answer remain unset.
    TableOptions options;
    if (message.has_time_to_live()) {
        options.SetTimeToLive(message.time_to_live());
    }
    if (message.has_max_versions()) {
        options.SetMaxVersions(message.max_versions());
    }
    if (message.has_bloom_filter_type()) {
        options.SetBloomFilterType(static_cast<BloomFilterType>(message.bloom_filter_type()));
    }
    if (message.has_block_size()) {
        options.SetBlockSize(message.block_size());
    }
    if (message.has_deviation_cell_version_in_sec()) {
        options.SetDeviationCellVersionInSec(message.deviation_cell_version_in_sec());
    }
    return options;
}

PrimaryKeySchema FromPrimaryKeySchema(const pb::PrimaryKeySchema& message) {
    PrimaryKeySchema schema(message.name(), static_cast<PrimaryKeyType>(message.type()));
    // The option is optional in the protocol. Reading it without this test would yield the
    // schema's default and mark an ordinary key column as having an option.
    if (message.has_option()) {
        schema.SetOption(static_cast<PrimaryKeyOption>(message.option()));
    }
    return schema;
}

// The gate for keys that must name one concrete row: at least one column, and no InfMin or InfMax
// marker. GetRange does not use it, because its bounds may hold those markers.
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
    // Within this template, Message is the concrete protocol type and hides the base type of the
    // same name that the slots use. rowBytes points to a field inside that same message, which
    // lets one body serve both PutRow's row and UpdateRow's row_change.
    message->set_table_name(change.GetTableName());
    CheckKeyPresent(change.GetPrimaryKey());
    // Tested before serialization, so that a change with a key but no columns is reported as such
    // instead of being encoded as a bare key.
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
    // The condition submessage is created even for a default condition, since the row existence
    // expectation is sent in every write.
    ToCondition(change.GetCondition(), message->mutable_condition());
    // An empty id means the write belongs to no transaction; the field then stays absent instead
    // of being sent as an empty string.
    if (!transactionId.empty()) {
        message->set_transaction_id(transactionId);
    }
}

// Decodes a body into a message of the given type and leaves it in the caller's slot. The slot is
// filled before parsing, so after a failure it holds the new, possibly half-decoded message and no
// longer what was there before. Parsing fails for malformed bytes and also for a missing required
// field.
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
    // dynamic_cast on an empty slot yields null as well, so a message that was never decoded and
    // one of another action end in the same exception. The returned reference points into the
    // slot's message and is valid only while that message is kept alive.
    const auto* response = dynamic_cast<const Response*>(message.get());
    if (response == nullptr) {
        throw QBXClientException("Invalid response body.");
    }
    return *response;
}

// Reading a submessage that is absent gives its default instance, so an answer without consumed
// capacity produces a record with both counts unset instead of failing.
ConsumedCapacity ToConsumedCapacity(const pb::ConsumedCapacity& consumed) {
    return ConsumedCapacity(ToCapacityUnit(consumed.capacity_unit()));
}

// Decodes one plain-buffer row. The coded stream works through a pointer to the input stream, so
// the input has to be created first and outlive it. The same function decodes bare keys, where the
// callers take just the primary key of the row.
std::shared_ptr<Row> ReadRow(const std::string& bytes) {
    PlainBufferInputStream input(bytes);
    PlainBufferCodedInputStream coded(&input);
    return coded.ReadRow();
}

template <typename Result, typename Response>
void ParseRowWriteResult(const std::shared_ptr<Message>& message, std::shared_ptr<Result>* result) {
    *result = std::make_shared<Result>();
    // The result object is created before this test, so if the message is of the wrong kind the
    // caller is left with a fresh, empty result rather than an old one.
    const auto& response = Expect<Response>(message);
    (*result)->SetConsumedCapacity(ToConsumedCapacity(response.consumed()));
    // Writes answer with a row only in some cases. Absent and empty bytes are treated alike:
    // nothing is decoded and the result's row stays as it was constructed.
    if (response.has_row() && !response.row().empty()) {
        (*result)->SetRow(ReadRow(response.row()));
    }
}

}  // namespace

// Refuses a key at its first marker column. CheckKeyPresent runs it for reads and writes of single
// rows, where a marker that stands for a range end could match no stored row.
void QBXProtocolBuilder::CheckPrimaryKeyInfValue(const PrimaryKey& key) {
    for (const PrimaryKeyColumn& column : key.GetPrimaryKeyColumns()) {
        if (column.GetValue().IsInfMin() || column.GetValue().IsInfMax()) {
            throw QBXClientException("InfMin or InfMax is allowed in GetRange only.");
        }
    }
}

// Encodes a condition tree from the top down: a leaf becomes the bytes of a single-column filter,
// a composite the bytes of a filter holding its encoded children, and both are wrapped in an outer
// Filter whose type says which decoding applies. For example, an AND of two comparisons gives one
// FT_COMPOSITE_COLUMN_VALUE filter with two sub_filters, each of type FT_SINGLE_COLUMN_VALUE. The
// recursion is as deep as the tree.
std::string QBXProtocolBuilder::ToFilter(const ColumnCondition* condition) {
    // This also catches a null child of a composite, because the children come through the same
    // entry.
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
        // The protocol asks the opposite question from the model: whether to filter a row out when
        // the column is missing. PassIfMissing true must therefore be sent as false, and dropping
        // the negation would reverse the outcome for rows without the column.
        message.set_filter_if_missing(!single->GetPassIfMissing());
        message.set_latest_version_only(single->GetLatestVersionsOnly());
        filter.set_filter(SerializeOrRefuse(message));
    } else if (const auto* composite = dynamic_cast<const CompositeColumnCondition*>(condition)) {
        filter.set_type(pb::FT_COMPOSITE_COLUMN_VALUE);
        pb::CompositeColumnValueFilter message;
        message.set_combinator(
            Checked<pb::LogicalOperator>(composite->GetLogicOperator(), 1, 3, "Unsupported logic operator: "));
        // The children keep their order. ToFilter hands back bytes while sub_filters needs
        // messages, so each child is parsed again before it is moved into the list.
        for (const auto& sub : composite->GetSubConditions()) {
            pb::Filter parsed;
            if (!parsed.ParseFromString(ToFilter(sub.get()))) {
                throw QBXClientException("Invalid filter.");
            }
            *message.add_sub_filters() = std::move(parsed);
        }
        filter.set_filter(SerializeOrRefuse(message));
    } else {
        // A condition class that is neither of the two is reported by its own type number; a new
        // kind of condition needs its branch before this one.
        Unsupported("Unsupported filter type: ", condition->GetColumnConditionType());
    }
    return SerializeOrRefuse(filter);
}

// Builds the message for a new table. As in the other builders, the slot receives the message
// before it is filled, so an exception part way leaves a partly filled message there that must not
// be sent.
void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<CreateTableRequest>& request,
                                              std::shared_ptr<Message>* message) {
    auto built = std::make_shared<pb::CreateTableRequest>();
    *message = built;
    const TableMeta& meta = request->GetTableMeta();
    pb::TableMeta* tableMeta = built->mutable_table_meta();
    tableMeta->set_table_name(meta.GetTableName());
    // A table needs at least one key column. The test comes before the loop, which would otherwise
    // quietly produce a definition with no key.
    if (meta.GetPrimaryKeySchemas().empty()) {
        throw QBXClientException("Primary key schema is not set.");
    }
    for (const PrimaryKeySchema& schema : meta.GetPrimaryKeySchemas()) {
        pb::PrimaryKeySchema* entry = tableMeta->add_primary_key();
        entry->set_name(schema.GetName());
        entry->set_type(ToPrimaryKeyType(schema.GetType()));
        if (schema.HasOption()) {
            // The bounds 1 and 1 admit a single option. A schema without an option sends none, so
            // this test concerns just options that were set explicitly.
            entry->set_option(
                Checked<pb::PrimaryKeyOption>(schema.GetOption(), 1, 1, "Unsupported primary key option: "));
        }
    }
    for (const DefinedColumnSchema& schema : meta.GetDefinedColumnSchemas()) {
        pb::DefinedColumnSchema* entry = tableMeta->add_defined_column();
        entry->set_name(schema.GetName());
        entry->set_type(ToDefinedColumnType(schema.GetType()));
    }
    ToReservedThroughput(request->GetReservedThroughput(), built->mutable_reserved_throughput());
    ToTableOptions(request->GetTableOptions(), built->mutable_table_options());
    // Each partition bound is a single key value rather than a whole key, hence the value
    // serializer in place of SerializePrimaryKey.
    if (request->HasPartitionRanges()) {
        for (const PartitionRange& range : request->GetPartitionRanges()) {
            pb::PartitionRange* entry = built->add_partitions();
            entry->set_begin(PlainBufferBuilder::SerializePrimaryKeyValue(range.GetBegin()));
            entry->set_end(PlainBufferBuilder::SerializePrimaryKeyValue(range.GetEnd()));
        }
    }
    for (const IndexMeta& index : request->GetIndex()) {
        ToIndexMeta(index, built->add_index_metas());
    }
    // Sent only when the caller made a choice, so that false means "turned off" and absence leaves
    // the decision to the service.
    if (request->HasEnableLocalTxnSet()) {
        built->set_enable_local_txn(request->IsLocalTxnEnabled());
    }
}

// The action has no parameters, so the request is unnamed and the empty message exists to give the
// slot its type.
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

// Reads one row by its full key. The optional reading limits are copied in the same way as in
// CopyReadOptions, which serves the batch and range reads, so a new read option has to be added in
// both places.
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
    // The filter goes out as bytes, not as a submessage, which is why ToFilter returns a string.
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
    // mutable_row both creates the field and hands over its address; BuildRowWrite fills it once
    // the key and the columns have passed their tests.
    BuildRowWrite(request->GetRowChange(), true, true, request->GetTransactionId(), built.get(), built->mutable_row());
}

void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<UpdateRowRequest>& request,
                                              std::shared_ptr<Message>* message) {
    auto built = std::make_shared<pb::UpdateRowRequest>();
    *message = built;
    // Follows the same path as PutRow; what differs is the change type, which picks the row
    // encoding, and the target field.
    BuildRowWrite(request->GetRowChange(), true, true, request->GetTransactionId(), built.get(),
                  built->mutable_row_change());
}

// Does not go through BuildRowWrite: a deletion needs no columns, and its encoded change travels
// in the field called primary_key.
void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<DeleteRowRequest>& request,
                                              std::shared_ptr<Message>* message) {
    auto built = std::make_shared<pb::DeleteRowRequest>();
    *message = built;
    const RowDeleteChange& change = request->GetRowChange();
    built->set_table_name(change.GetTableName());
    CheckKeyPresent(change.GetPrimaryKey());
    // SerializeForRow is used here rather than SerializePrimaryKey, so the bytes encode the
    // deletion itself and not merely the key it applies to.
    built->set_primary_key(PlainBufferBuilder::SerializeForRow(change));
    built->mutable_return_content()->set_return_type(ToReturnType(change.GetReturnType()));
    ToCondition(change.GetCondition(), built->mutable_condition());
    if (!request->GetTransactionId().empty()) {
        built->set_transaction_id(request->GetTransactionId());
    }
}

// The unnamed result parameter is never read. Its type alone selects the overload, and so the
// message type that the body is decoded into; generic code can thus pass its result slot without
// naming the action. The overloads for the other actions work in the same way.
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

// Decodes the body of a failed call. The caller's error is written only after parsing has
// succeeded, so a malformed error body throws and leaves the error as it was.
void QBXProtocolBuilder::ParseErrorResponse(const std::string& body, Error* error, std::shared_ptr<Message>* message) {
    ParseBody<pb::Error>(body, message);
    // The static cast is sound because ParseBody has just put a pb::Error into this very slot; no
    // dynamic test is needed.
    const auto& decoded = static_cast<const pb::Error&>(**message);
    error->SetCode(decoded.code());
    error->SetMessage(decoded.message());
}

// The answer carries nothing that the result needs, so the message is not looked at and the slot
// may even be empty.
void QBXProtocolBuilder::ParseProtobufResult(const std::shared_ptr<Message>&,
                                             std::shared_ptr<CreateTableResult>* result) {
    *result = std::make_shared<CreateTableResult>();
}

void QBXProtocolBuilder::ParseProtobufResult(const std::shared_ptr<Message>& message,
                                             std::shared_ptr<ListTableResult>* result) {
    *result = std::make_shared<ListTableResult>();
    // Expect returns a reference into the message that the slot owns, so the list being walked
    // stays alive for the whole loop. Names are added in the order of the answer.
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
    // A call can succeed without returning a row. No bytes then means that SetRow is not called,
    // and the consumed capacity above is still reported.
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

namespace {

void CheckKeyForRead(const PrimaryKey& key) { CheckKeyPresent(key); }

// Copies the reading limits shared by BatchGetRow, where they are set per table, and GetRange,
// where they are set on the request itself. The two targets are unrelated message types with the
// same field names, which is why this is a template. Unset limits are left absent.
template <typename Criteria, typename Message>
void CopyReadOptions(const Criteria& criteria, Message* message) {
    for (const std::string& name : criteria.GetColumnsToGet()) {
        message->add_columns_to_get(name);
    }
    if (criteria.HasTimeRange()) {
        ToTimeRange(criteria.GetTimeRange(), message->mutable_time_range());
    }
    if (criteria.HasMaxVersions()) {
        message->set_max_versions(criteria.GetMaxVersions());
    }
    if (criteria.HasCacheBlocks()) {
        message->set_cache_blocks(criteria.GetCacheBlocks());
    }
}

template <typename Change>
void BuildRowChange(pb::OperationType type, const std::string& tableName, const std::vector<Change>& changes,
                    pb::BatchWriteRowRequest* message) {
    // Finds the entry that an earlier call made for this table, so that its puts, updates and
    // deletions share one entry. With two puts and one deletion for "a", the message has one table
    // "a" whose rows 0 and 1 are PUT and whose row 2 is DELETE. The search is linear in the number
    // of tables.
    pb::TableInBatchWriteRowRequest* table = nullptr;
    for (auto& existing : *message->mutable_tables()) {
        if (existing.table_name() == tableName) {
            table = &existing;
            break;
        }
    }
    if (table == nullptr) {
        table = message->add_tables();
        table->set_table_name(tableName);
    }
    // A table listed with no changes is a caller's error and not an empty entry to be skipped. The
    // exception abandons the whole request, including tables already added.
    if (changes.empty()) {
        throw QBXClientException("RowChange is not set.");
    }
    for (const Change& change : changes) {
        CheckKeyPresent(change.GetPrimaryKey());
        pb::RowInBatchWriteRowRequest* row = table->add_rows();
        // The kind is stored with each row because one table mixes all three. ParseProtobufResult
        // reads it back from the request to decide which list a row's result belongs to.
        row->set_type(type);
        row->set_row_change(PlainBufferBuilder::SerializeForRow(change));
        row->mutable_return_content()->set_return_type(ToReturnType(change.GetReturnType()));
        ToCondition(change.GetCondition(), row->mutable_condition());
    }
}

// Being noreturn, it can stand at the end of a null test and the code after it may use the pointer
// without a further branch.
[[noreturn]] void InvalidBody() { throw QBXClientException("Invalid response body."); }

// The two batch requests count their rows in different fields: reads list serialized keys, writes
// list row messages. These overloads let CheckBatchShape serve both.
size_t RowsAsked(const pb::TableInBatchGetRowRequest& table) { return static_cast<size_t>(table.primary_key_size()); }
size_t RowsAsked(const pb::TableInBatchWriteRowRequest& table) { return static_cast<size_t>(table.rows_size()); }

// An answer must hold exactly the tables of the request that produced it, in its order, and
// exactly as many rows per table: rows are paired with the request by position, so an
// answer with more or fewer would file results under the wrong rows or read past the end.
template <typename Request, typename Response>
void CheckBatchShape(const Request& request, const Response& response) {
    // Comparing the table counts first keeps the index t valid for both messages in the loop
    // below.
    if (response.tables_size() != request.tables_size()) {
        InvalidBody();
    }
    for (int t = 0; t < request.tables_size(); ++t) {
        // For a request with tables "a" of 3 rows and "b" of 1, an answer of "b" then "a" fails on
        // the name, and one with 2 rows for "a" fails on the count.
        if (response.tables(t).table_name() != request.tables(t).table_name() ||
            static_cast<size_t>(response.tables(t).rows_size()) != RowsAsked(request.tables(t))) {
            InvalidBody();
        }
    }
}

// The key is copied as the bytes encoded for the first round, so a retry asks for precisely the
// same key without serializing it again. The index counts rows in the request copied from.
void CopyRetryRow(const pb::TableInBatchGetRowRequest& from, int row, pb::TableInBatchGetRowRequest* to) {
    to->add_primary_key(from.primary_key(row));
}

// Copies the whole row message: kind, encoded change, return content and condition. A retried
// write therefore stays subject to the same condition as the first attempt.
void CopyRetryRow(const pb::TableInBatchWriteRowRequest& from, int row, pb::TableInBatchWriteRowRequest* to) {
    *to->add_rows() = from.rows(row);
}

// Carries the settings of a table over to the retry, without its keys, which CopyRetryRow adds one
// at a time. A setting that is left out here would hold for the first round and silently lapse for
// retried rows. The presence tests keep unset limits unset.
void CopyRetryTable(const pb::TableInBatchGetRowRequest& from, pb::TableInBatchGetRowRequest* to) {
    to->set_table_name(from.table_name());
    *to->mutable_columns_to_get() = from.columns_to_get();
    if (from.has_time_range()) {
        *to->mutable_time_range() = from.time_range();
    }
    if (from.has_max_versions()) {
        to->set_max_versions(from.max_versions());
    }
    if (from.has_cache_blocks()) {
        to->set_cache_blocks(from.cache_blocks());
    }
    if (from.has_filter()) {
        to->set_filter(from.filter());
    }
}

// The table name is enough, since the settings of a write are stored on its rows and go along with
// them.
void CopyRetryTable(const pb::TableInBatchWriteRowRequest& from, pb::TableInBatchWriteRowRequest* to) {
    to->set_table_name(from.table_name());
}

// Takes in one round of a batch. On entry requestMessage and responseMessage are the pair just
// exchanged; on return responseMessage is the full answer so far and requestMessage holds only the
// rows still failing. Say "a" has rows 0 to 2 and "b" has row 0, and a1 and b0 fail: the next
// request is a1, b0, with two errors. If a1 then succeeds and b0 fails again, a1's result replaces
// row 1 of "a" and the next request is b0 alone.
template <typename RequestMessage, typename ResponseMessage>
void MergeBatch(std::shared_ptr<Message>& firstRequestMessage, std::shared_ptr<Message>& mergedResponseMessage,
                std::shared_ptr<Message>& requestMessage, std::shared_ptr<Message>& responseMessage,
                std::vector<Error>* errors) {
    // Cleared before any test can throw, so errors of an earlier round are never mistaken for this
    // one's.
    errors->clear();
    const auto* sent = dynamic_cast<const RequestMessage*>(requestMessage.get());
    auto* answer = dynamic_cast<ResponseMessage*>(responseMessage.get());
    if (sent == nullptr || answer == nullptr) {
        InvalidBody();
    }
    // Compares the answer with the request it belongs to, which in later rounds is the narrowed
    // retry and not the first request. The merge below pairs rows by position and depends on this.
    CheckBatchShape(*sent, *answer);
    // Kept from the first round on as the reference for positions and settings. Only the pointer
    // is shared: requestMessage is later pointed at a new object, so the first request itself is
    // never altered.
    if (!firstRequestMessage) {
        firstRequestMessage = requestMessage;
    }
    // In the first round the answer itself becomes the merged answer, and both slots refer to one
    // object. Its shape equals the first request's, and later rounds replace rows without adding
    // or removing them.
    if (!mergedResponseMessage) {
        mergedResponseMessage = responseMessage;
    } else {
        auto& merged = static_cast<ResponseMessage&>(*mergedResponseMessage);
        // Counts the retried tables already placed. The retry lists its tables in the order of the
        // merged answer but leaves out those with no failures, so the two lists are walked
        // together and k moves on a match only.
        int k = 0;
        for (auto& table : *merged.mutable_tables()) {
            if (k >= answer->tables_size()) {
                break;
            }
            auto* retried = answer->mutable_tables(k);
            // A table that is not the next retried one had no failures and was left out. If "a"
            // was complete and "b" was retried, "a" is passed over and "b" takes entry 0 of the
            // answer.
            if (table.table_name() != retried->table_name()) {
                continue;
            }
            int taken = 0;
            // The n-th failed row of the merged table corresponds to the n-th row of the retried
            // one, because the retry was built by walking the same rows in the same order. With
            // rows 1 and 3 of four failed, retried row 0 goes to position 1 and retried row 1 to
            // position 3.
            for (auto& row : *table.mutable_rows()) {
                if (!row.is_ok()) {
                    if (taken >= retried->rows_size()) {
                        InvalidBody();
                    }
                    // Swap exchanges the contents without copying them. The latest answer is left
                    // with the old failed row, which does no harm since responseMessage is pointed
                    // at the merged answer below. A row that failed again brings its newer error
                    // with it.
                    row.Swap(retried->mutable_rows(taken++));
                }
            }
            // Retried rows left over would mean results that have no failed row to go to, so the
            // answer is refused instead of dropping them.
            if (taken != retried->rows_size()) {
                InvalidBody();
            }
            ++k;
        }
        // Reached with a lower k when a retried table found no partner by name in the merged
        // answer.
        if (k != answer->tables_size()) {
            InvalidBody();
        }
        // From here on the caller sees the complete answer in the response slot, with as many
        // tables and rows as the first request, whatever the size of the last retry.
        responseMessage = mergedResponseMessage;
    }
    // These casts are static because the slots were filled from checked messages in an earlier
    // round. The caller must therefore keep one pair of slots per call and not reuse it for the
    // other batch action.
    const auto& first = static_cast<const RequestMessage&>(*firstRequestMessage);
    const auto& merged = static_cast<const ResponseMessage&>(*mergedResponseMessage);
    auto next = std::make_shared<RequestMessage>();
    // Decided at compile time, so the read request need not have these two fields. Without the
    // copy, retried writes would leave their transaction or lose the atomic setting.
    if constexpr (std::is_same_v<RequestMessage, pb::BatchWriteRowRequest>) {
        if (first.has_transaction_id()) {
            next->set_transaction_id(first.transaction_id());
        }
        if (first.has_is_atomic()) {
            next->set_is_atomic(first.is_atomic());
        }
    }
    for (int t = 0; t < merged.tables_size(); ++t) {
        // Created at the first failed row, so a table without failures gets no entry in the retry.
        // The skipping by name in the merge above relies on exactly that.
        decltype(next->add_tables()) retryTable = nullptr;
        for (int r = 0; r < merged.tables(t).rows_size(); ++r) {
            const auto& row = merged.tables(t).rows(r);
            if (row.is_ok()) {
                continue;
            }
            if (retryTable == nullptr) {
                retryTable = next->add_tables();
                // Index t is valid in the first request because the merged answer has kept its
                // shape; the same holds for r in the line that copies the row.
                CopyRetryTable(first.tables(t), retryTable);
            }
            CopyRetryRow(first.tables(t), r, retryTable);
            // Errors are added in step with the retried rows, so the n-th error belongs to the
            // n-th row of the next request, counted across its tables.
            errors->emplace_back(row.error().code(), row.error().message());
        }
    }
    // Replaces the slot and not the old message, which may still be held as the first request.
    // When nothing failed, the new request has no tables and the error list is empty.
    requestMessage = next;
}

}  // namespace

// Makes one table entry per criteria record, with its keys in the caller's order; the answer is
// matched to them by position, so that order carries meaning.
void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<BatchGetRowRequest>& request,
                                              std::shared_ptr<Message>* message) {
    auto built = std::make_shared<pb::BatchGetRowRequest>();
    *message = built;
    for (const auto& [tableName, criteria] : request->GetCriterias()) {
        pb::TableInBatchGetRowRequest* table = built->add_tables();
        table->set_table_name(criteria.GetTableName());
        if (criteria.GetPrimaryKeys().empty()) {
            throw QBXClientException("Primary key is not set.");
        }
        for (const PrimaryKey& key : criteria.GetPrimaryKeys()) {
            // Keys are tested one at a time, and a single empty or unbounded key refuses the whole
            // batch before anything is sent.
            CheckKeyForRead(key);
            table->add_primary_key(PlainBufferBuilder::SerializePrimaryKey(key));
        }
        CopyReadOptions(criteria, table);
    }
}

// Puts are added first, then updates, then deletions, and BuildRowChange gathers them per table.
// This fixes each row's position in its table, and the answer, the retries and the sorting of
// results all go by that position.
void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<BatchWriteRowRequest>& request,
                                              std::shared_ptr<Message>* message) {
    auto built = std::make_shared<pb::BatchWriteRowRequest>();
    *message = built;
    for (const auto& [tableName, changes] : request->GetRowPutChanges()) {
        BuildRowChange(pb::PUT, tableName, changes, built.get());
    }
    for (const auto& [tableName, changes] : request->GetRowUpdateChanges()) {
        BuildRowChange(pb::UPDATE, tableName, changes, built.get());
    }
    for (const auto& [tableName, changes] : request->GetRowDeleteChanges()) {
        BuildRowChange(pb::DELETE, tableName, changes, built.get());
    }
    if (!request->GetTransactionId().empty()) {
        built->set_transaction_id(request->GetTransactionId());
    }
    // Sent only if the caller chose, so an explicit false can be told from no choice.
    if (request->HasIsAtomic()) {
        built->set_is_atomic(request->GetIsAtomic());
    }
}

// Builds a scan between two keys. The bounds are tested for being non-empty but not for markers,
// since InfMin and InfMax are legitimate here, for instance to scan a table from one end to the
// other.
void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<GetRangeRequest>& request,
                                              std::shared_ptr<Message>* message) {
    auto built = std::make_shared<pb::GetRangeRequest>();
    *message = built;
    const RangeRowQueryCriteria& criteria = request->GetRowQueryCriteria();
    built->set_table_name(criteria.GetTableName());
    // The direction has no default: it must be set explicitly, and a missing one is reported
    // before the other fields are looked at.
    if (!criteria.HasDirection()) {
        throw QBXClientException("Direction is not set.");
    }
    built->set_direction(Checked<pb::Direction>(criteria.GetDirection(), 0, 1, "Unsupported direction: "));
    CopyReadOptions(criteria, built.get());
    if (criteria.HasLimit()) {
        built->set_limit(criteria.GetLimit());
    }
    if (criteria.HasFilter()) {
        built->set_filter(ToFilter(criteria.GetFilter().get()));
    }
    // Start and end have separate messages so that the caller learns which bound is missing.
    // Whether they are in the right order for the direction is not examined.
    if (criteria.GetInclusiveStartPrimaryKey().GetPrimaryKeyColumnsSize() == 0) {
        throw QBXClientException("Inclusive start primary key is not set.");
    }
    if (criteria.GetExclusiveEndPrimaryKey().GetPrimaryKeyColumnsSize() == 0) {
        throw QBXClientException("Exclusive end primary key is not set.");
    }
    built->set_inclusive_start_primary_key(
        PlainBufferBuilder::SerializePrimaryKey(criteria.GetInclusiveStartPrimaryKey()));
    built->set_exclusive_end_primary_key(PlainBufferBuilder::SerializePrimaryKey(criteria.GetExclusiveEndPrimaryKey()));
    if (!request->GetTransactionId().empty()) {
        built->set_transaction_id(request->GetTransactionId());
    }
    // The scan operation is nested as bytes: column names are serialized into the group-by
    // function, that into the operation, and the operation into the request's scan_operation
    // field.
    if (criteria.HasScanOperation()) {
        const ScanOperation& operation = criteria.GetScanOperation();
        pb::ScanOperation scan;
        if (operation.HasAggFunctions()) {
            for (const AggFunction& function : operation.GetAggFunctions()) {
                pb::BuildInAggFunctionPB* entry = scan.add_agg_fn();
                entry->set_type(Checked<pb::BuildInAggFunctionType>(function.GetAggFunctionType(), 1, 5,
                                                                    "Unsupported agg function type: "));
                // The column name is optional for an aggregate, so one without it is sent with
                // just its type.
                if (function.HasColumnName()) {
                    entry->set_column_name(function.GetColumnName());
                }
            }
        }
        if (operation.HasGroupByFunction()) {
            const GroupByFunction& function = operation.GetGroupByFunction();
            // A single grouping function is possible, where aggregates form a list. Its type must
            // be 1, and its arguments go into fn as bytes.
            pb::BuildInGroupByFunctionPB* entry = scan.mutable_groupby_fn();
            entry->set_type(Checked<pb::BuildInGroupByFunctionType>(function.GetGroupByFunctionType(), 1, 1,
                                                                    "Unsupported group by function type: "));
            if (function.HasColumnNames()) {
                pb::BuildInGroupByColumnNamePB names;
                for (const std::string& name : function.GetColumnNames()) {
                    names.add_column_name(name);
                }
                if (!names.SerializeToString(entry->mutable_fn())) {
                    throw QBXClientException("Failed to serialize group by column name pb to std::string.");
                }
            }
        }
        // Writes straight into the request's field. A false result means that a required part is
        // missing, and the exception keeps the incomplete bytes from being sent.
        if (!scan.SerializeToString(built->mutable_scan_operation())) {
            throw QBXClientException("Failed to serialize scan operation pb to std::string.");
        }
    }
}

// The key goes out in the usual serialized form, together with the table it belongs to. The
// transaction id that later calls pass on comes back in the matching result.
void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<StartLocalTransactionRequest>& request,
                                              std::shared_ptr<Message>* message) {
    auto built = std::make_shared<pb::StartLocalTransactionRequest>();
    *message = built;
    built->set_table_name(request->GetTableName());
    built->set_key(PlainBufferBuilder::SerializePrimaryKey(request->GetPrimaryKey()));
}

void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<CommitTransactionRequest>& request,
                                              std::shared_ptr<Message>* message) {
    auto built = std::make_shared<pb::CommitTransactionRequest>();
    *message = built;
    // Set without the emptiness test of the row requests: there an id is optional, here it is the
    // whole content of the request.
    built->set_transaction_id(request->GetTransactionId());
}

void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<AbortTransactionRequest>& request,
                                              std::shared_ptr<Message>* message) {
    auto built = std::make_shared<pb::AbortTransactionRequest>();
    *message = built;
    built->set_transaction_id(request->GetTransactionId());
}

void QBXProtocolBuilder::ParseProtobufResponse(const std::string& body, std::shared_ptr<BatchGetRowResult>*,
                                               std::shared_ptr<Message>* message) {
    ParseBody<pb::BatchGetRowResponse>(body, message);
}

void QBXProtocolBuilder::ParseProtobufResponse(const std::string& body, std::shared_ptr<BatchWriteRowResult>*,
                                               std::shared_ptr<Message>* message) {
    ParseBody<pb::BatchWriteRowResponse>(body, message);
}

void QBXProtocolBuilder::ParseProtobufResponse(const std::string& body, std::shared_ptr<GetRangeResult>*,
                                               std::shared_ptr<Message>* message) {
    ParseBody<pb::GetRangeResponse>(body, message);
}

void QBXProtocolBuilder::ParseProtobufResponse(const std::string& body, std::shared_ptr<StartLocalTransactionResult>*,
                                               std::shared_ptr<Message>* message) {
    ParseBody<pb::StartLocalTransactionResponse>(body, message);
}

void QBXProtocolBuilder::ParseProtobufResponse(const std::string& body, std::shared_ptr<CommitTransactionResult>*,
                                               std::shared_ptr<Message>* message) {
    ParseBody<pb::CommitTransactionResponse>(body, message);
}

void QBXProtocolBuilder::ParseProtobufResponse(const std::string& body, std::shared_ptr<AbortTransactionResult>*,
                                               std::shared_ptr<Message>* message) {
    ParseBody<pb::AbortTransactionResponse>(body, message);
}

// Flattens the answer into one result per row, in the order of the answer, each labelled with its
// table. A failed row becomes a result with an error and does not throw, so one bad row leaves the
// others usable.
void QBXProtocolBuilder::ParseProtobufResult(const std::shared_ptr<Message>& message,
                                             std::shared_ptr<BatchGetRowResult>* result) {
    *result = std::make_shared<BatchGetRowResult>();
    for (const auto& table : Expect<pb::BatchGetRowResponse>(message).tables()) {
        for (const auto& row : table.rows()) {
            BatchGetRowResult::RowResult rowResult(table.table_name());
            if (row.is_ok()) {
                rowResult.SetConsumedCapacity(ToConsumedCapacity(row.consumed()));
                // A successful read without bytes has no row to decode; its result carries the
                // consumed capacity and no error.
                if (!row.row().empty()) {
                    rowResult.SetRow(ReadRow(row.row()));
                }
            } else {
                rowResult.SetError(Error(row.error().code(), row.error().message()));
            }
            (*result)->AddRowResult(rowResult);
        }
    }
}

// Needs the request as well, because the kind of each write is taken from there. After retries
// this must be the first request: the merged answer has its shape, and a narrowed retry would be
// refused by CheckBatchShape.
void QBXProtocolBuilder::ParseProtobufResult(const std::shared_ptr<Message>& request,
                                             const std::shared_ptr<Message>& message,
                                             std::shared_ptr<BatchWriteRowResult>* result) {
    *result = std::make_shared<BatchWriteRowResult>();
    const auto& response = Expect<pb::BatchWriteRowResponse>(message);
    const auto* asked = dynamic_cast<const pb::BatchWriteRowRequest*>(request.get());
    if (asked == nullptr) {
        InvalidBody();
    }
    // Makes the indexes t and r valid in the request too, on which the switch below depends.
    CheckBatchShape(*asked, response);
    for (int t = 0; t < response.tables_size(); ++t) {
        const auto& table = response.tables(t);
        for (int r = 0; r < table.rows_size(); ++r) {
            const auto& row = table.rows(r);
            BatchWriteRowResult::RowResult rowResult(table.table_name());
            rowResult.SetIsSuccessful(row.is_ok());
            if (row.is_ok()) {
                rowResult.SetConsumedCapacity(ToConsumedCapacity(row.consumed()));
                if (row.has_row() && !row.row().empty()) {
                    rowResult.SetRow(ReadRow(row.row()));
                }
            } else {
                rowResult.SetError(Error(row.error().code(), row.error().message()));
            }
            // Sorts by the kind of the request's row at the same position. If row 2 of table "a"
            // was sent as DELETE, the result of row 2 goes to the deletion list, failed or not.
            switch (asked->tables(t).rows(r).type()) {
                case pb::PUT:
                    (*result)->AddPutRowResult(rowResult);
                    break;
                case pb::UPDATE:
                    (*result)->AddUpdateRowResult(rowResult);
                    break;
                case pb::DELETE:
                    (*result)->AddDeleteRowResult(rowResult);
                    break;
            }
        }
    }
}

void QBXProtocolBuilder::ParseProtobufResult(const std::shared_ptr<Message>& message,
                                             std::shared_ptr<GetRangeResult>* result) {
    *result = std::make_shared<GetRangeResult>();
    const auto& response = Expect<pb::GetRangeResponse>(message);
    (*result)->SetConsumedCapacity(ToConsumedCapacity(response.consumed()));
    // A scan may return no rows, and empty bytes are not given to the decoder; the rows then stay
    // as constructed.
    if (!response.rows().empty()) {
        PlainBufferInputStream input(response.rows());
        PlainBufferCodedInputStream coded(&input);
        (*result)->SetRows(coded.ReadRows());
    }
    // The key where the next scan would begin is encoded like a row. It is left unset when the
    // answer has none, so a caller can use its presence to decide whether to go on.
    if (response.has_next_start_primary_key()) {
        (*result)->SetNextStartPrimaryKey(ReadRow(response.next_start_primary_key())->GetPrimaryKey());
    }
}

void QBXProtocolBuilder::ParseProtobufResult(const std::shared_ptr<Message>& message,
                                             std::shared_ptr<StartLocalTransactionResult>* result) {
    *result = std::make_shared<StartLocalTransactionResult>();
    (*result)->SetTransactionId(Expect<pb::StartLocalTransactionResponse>(message).transaction_id());
}

void QBXProtocolBuilder::ParseProtobufResult(const std::shared_ptr<Message>&,
                                             std::shared_ptr<CommitTransactionResult>* result) {
    *result = std::make_shared<CommitTransactionResult>();
}

void QBXProtocolBuilder::ParseProtobufResult(const std::shared_ptr<Message>&,
                                             std::shared_ptr<AbortTransactionResult>* result) {
    *result = std::make_shared<AbortTransactionResult>();
}

// Picks the message types by action name. Call it once per batch answer, before the result is
// parsed, with the first-request and merged-response slots empty at the start of a call and kept
// between its rounds. For another action name nothing is touched, not even the error list.
void QBXProtocolBuilder::MergeBatchResponse(const std::string& action, std::shared_ptr<Message>& firstRequestMessage,
                                            std::shared_ptr<Message>& mergedResponseMessage,
                                            std::shared_ptr<Message>& requestMessage,
                                            std::shared_ptr<Message>& responseMessage, std::vector<Error>* errors) {
    if (action == "BatchGetRow") {
        MergeBatch<pb::BatchGetRowRequest, pb::BatchGetRowResponse>(firstRequestMessage, mergedResponseMessage,
                                                                    requestMessage, responseMessage, errors);
    } else if (action == "BatchWriteRow") {
        MergeBatch<pb::BatchWriteRowRequest, pb::BatchWriteRowResponse>(firstRequestMessage, mergedResponseMessage,
                                                                        requestMessage, responseMessage, errors);
    }
}

void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<DescribeTableRequest>& request,
                                              std::shared_ptr<Message>* message) {
    auto built = std::make_shared<pb::DescribeTableRequest>();
    *message = built;
    built->set_table_name(request->GetTableName());
}

// Sends only what is to change. The presence tests come before the mutable calls, because such a
// call alone would create the submessage and make an untouched part look like an update.
void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<UpdateTableRequest>& request,
                                              std::shared_ptr<Message>* message) {
    auto built = std::make_shared<pb::UpdateTableRequest>();
    *message = built;
    built->set_table_name(request->GetTableName());
    if (request->HasReservedThroughputForUpdate()) {
        ToReservedThroughput(request->GetReservedThroughputForUpdate(), built->mutable_reserved_throughput());
    }
    if (request->HasTableOptionsForUpdate()) {
        ToTableOptions(request->GetTableOptionsForUpdate(), built->mutable_table_options());
    }
}

void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<CreateIndexRequest>& request,
                                              std::shared_ptr<Message>* message) {
    auto built = std::make_shared<pb::CreateIndexRequest>();
    *message = built;
    built->set_main_table_name(request->GetMainTableName());
    ToIndexMeta(request->GetIndexMeta(), built->mutable_index_meta());
}

void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<DropIndexRequest>& request,
                                              std::shared_ptr<Message>* message) {
    auto built = std::make_shared<pb::DropIndexRequest>();
    *message = built;
    built->set_main_table_name(request->GetMainTableName());
    built->set_index_name(request->GetIndexName());
}

// The model speaks of splits and the protocol of split points: the answer lists the points between
// the splits, and ParseProtobufResult turns them into ranges.
void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<ComputeSplitsBySizeRequest>& request,
                                              std::shared_ptr<Message>* message) {
    auto built = std::make_shared<pb::ComputeSplitPointsBySizeRequest>();
    *message = built;
    built->set_table_name(request->GetTableName());
    built->set_split_size(request->GetSplitSize());
    built->set_split_size_unit_in_byte(request->GetSplitSizeUnitInByte());
    built->set_split_point_limit(request->GetSplitPointLimit());
}

void QBXProtocolBuilder::BuildProtobufRequest(const std::shared_ptr<DescribeTableSecretRequest>& request,
                                              std::shared_ptr<Message>* message) {
    auto built = std::make_shared<pb::DescribeTableSecretRequest>();
    *message = built;
    built->set_table_name(request->GetTableName());
}

void QBXProtocolBuilder::ParseProtobufResponse(const std::string& body, std::shared_ptr<DescribeTableResult>*,
                                               std::shared_ptr<Message>* message) {
    ParseBody<pb::DescribeTableResponse>(body, message);
}

void QBXProtocolBuilder::ParseProtobufResponse(const std::string& body, std::shared_ptr<UpdateTableResult>*,
                                               std::shared_ptr<Message>* message) {
    ParseBody<pb::UpdateTableResponse>(body, message);
}

void QBXProtocolBuilder::ParseProtobufResponse(const std::string& body, std::shared_ptr<CreateIndexResult>*,
                                               std::shared_ptr<Message>* message) {
    ParseBody<pb::CreateIndexResponse>(body, message);
}

void QBXProtocolBuilder::ParseProtobufResponse(const std::string& body, std::shared_ptr<DropIndexResult>*,
                                               std::shared_ptr<Message>* message) {
    ParseBody<pb::DropIndexResponse>(body, message);
}

void QBXProtocolBuilder::ParseProtobufResponse(const std::string& body, std::shared_ptr<ComputeSplitsBySizeResult>*,
                                               std::shared_ptr<Message>* message) {
    ParseBody<pb::ComputeSplitPointsBySizeResponse>(body, message);
}

void QBXProtocolBuilder::ParseProtobufResponse(const std::string& body, std::shared_ptr<DescribeTableSecretResult>*,
                                               std::shared_ptr<Message>* message) {
    ParseBody<pb::DescribeTableSecretResponse>(body, message);
}

// Rebuilds the table description from the answer: schema, throughput, options, status, shard
// splits and indexes. Submessages are read without presence tests, since an absent one reads as
// its default instance.
void QBXProtocolBuilder::ParseProtobufResult(const std::shared_ptr<Message>& message,
                                             std::shared_ptr<DescribeTableResult>* result) {
    *result = std::make_shared<DescribeTableResult>();
    const auto& response = Expect<pb::DescribeTableResponse>(message);
    TableMeta meta(response.table_meta().table_name());
    for (const auto& schema : response.table_meta().primary_key()) {
        meta.AddPrimaryKeySchema(FromPrimaryKeySchema(schema));
    }
    for (const auto& schema : response.table_meta().defined_column()) {
        meta.AddDefinedColumnSchema(schema.name(), static_cast<DefinedColumnType>(schema.type()));
    }
    (*result)->SetTableMeta(meta);
    const auto& details = response.reserved_throughput_details();
    ReservedThroughputDetails throughput;
    throughput.SetCapacityUnit(ToCapacityUnit(details.capacity_unit()));
    throughput.SetLastIncreaseTime(details.last_increase_time());
    // A decrease may never have happened, so the time is set only when the answer has it; the
    // increase time above is copied in every case.
    if (details.has_last_decrease_time()) {
        throughput.SetLastDecreaseTime(details.last_decrease_time());
    }
    (*result)->SetReservedThroughputDetails(throughput);
    (*result)->SetTableOptions(FromTableOptions(response.table_options()));
    (*result)->SetTableStatus(static_cast<TableStatus>(response.table_status()));
    // Each split point is a key encoded as a row, so ReadRow decodes it and the key is taken from
    // the row. The order of the answer is kept.
    std::deque<PrimaryKey> splits;
    for (const std::string& split : response.shard_splits()) {
        splits.push_back(ReadRow(split)->GetPrimaryKey());
    }
    (*result)->SetShardSplits(splits);
    std::vector<IndexMeta> indexes;
    for (const auto& entry : response.index_metas()) {
        // The reference is valid until the next emplace_back may move the vector's elements, so
        // the index is completed within this pass of the loop.
        IndexMeta& index = indexes.emplace_back();
        index.SetIndexName(entry.name());
        for (const std::string& name : entry.primary_key()) {
            index.AddPrimaryKeyColumn(name);
        }
        for (const std::string& name : entry.defined_column()) {
            index.AddAttributeColumn(name);
        }
        index.SetIndexUpdateMode(static_cast<IndexUpdateMode>(entry.index_update_mode()));
        index.SetIndexType(static_cast<IndexType>(entry.index_type()));
    }
    (*result)->SetIndexMetas(indexes);
}

void QBXProtocolBuilder::ParseProtobufResult(const std::shared_ptr<Message>&,
                                             std::shared_ptr<UpdateTableResult>* result) {
    *result = std::make_shared<UpdateTableResult>();
}

void QBXProtocolBuilder::ParseProtobufResult(const std::shared_ptr<Message>&,
                                             std::shared_ptr<CreateIndexResult>* result) {
    *result = std::make_shared<CreateIndexResult>();
}

void QBXProtocolBuilder::ParseProtobufResult(const std::shared_ptr<Message>&,
                                             std::shared_ptr<DropIndexResult>* result) {
    *result = std::make_shared<DropIndexResult>();
}

// Turns n split points into n + 1 adjoining ranges. With key columns p and q and the single point
// p = "m", the ranges run from (InfMin, InfMin) to ("m", InfMin) and from there to (InfMax,
// InfMax). Without any points, one range covers the whole table.
void QBXProtocolBuilder::ParseProtobufResult(const std::shared_ptr<Message>& message,
                                             std::shared_ptr<ComputeSplitsBySizeResult>* result) {
    *result = std::make_shared<ComputeSplitsBySizeResult>();
    const auto& response = Expect<pb::ComputeSplitPointsBySizeResponse>(message);
    (*result)->MutableConsumedCapacity() = ToCapacityUnit(response.consumed().capacity_unit());
    for (const auto& schema : response.schema()) {
        (*result)->MutableSchema().Append() = FromPrimaryKeySchema(schema);
    }
    // Refers to the schema inside the result, which must be complete before the first bound is
    // filled: the loop above supplies the column names and the count that complete works with.
    const auto& schema = (*result)->GetSchema();
    // Missing trailing columns of a bound are filled with the given marker.
    auto complete = [&schema](PrimaryKey* key, const PrimaryKeyValue& fill) {
        // Starts after the columns that the key already has, so an empty key is filled entirely, a
        // partial one at its end, and a full one is left alone.
        for (int64_t i = static_cast<int64_t>(key->GetPrimaryKeyColumnsSize()); i < schema.Size(); ++i) {
            key->AddPrimaryKeyColumn(schema.Get(i).GetName(), fill);
        }
    };
    auto lower = std::make_shared<PrimaryKey>();
    complete(lower.get(), PrimaryKeyValue(InfMin()));
    for (const std::string& point : response.split_points()) {
        Split& split = (*result)->MutableSplits().Append();
        split.SetLowerBound(lower);
        auto upper = std::make_shared<PrimaryKey>(ReadRow(point)->GetPrimaryKey());
        // A point may name only leading key columns. Filling the rest with InfMin puts the border
        // before the first row having that prefix, so those rows belong to the range that follows.
        complete(upper.get(), PrimaryKeyValue(InfMin()));
        split.SetUpperBound(upper);
        // The upper bound of one range and the lower bound of the next are passed as the same key
        // object, so no gap or overlap can arise between them. Altering that object would move
        // both.
        lower = upper;
    }
    // The range after the last point, or the only one when there are no points. Its upper bound
    // has InfMax in every key column.
    Split& last = (*result)->MutableSplits().Append();
    last.SetLowerBound(lower);
    auto end = std::make_shared<PrimaryKey>();
    complete(end.get(), PrimaryKeyValue(InfMax()));
    last.SetUpperBound(end);
    auto& splits = (*result)->MutableSplits();
    int64_t next = 0;
    // Locations are run-length coded: an entry with repeat 2 followed by one with repeat 1 assigns
    // the first location to ranges 0 and 1 and the second to range 2. An entry whose repeat is
    // zero or negative assigns nothing.
    for (const auto& location : response.locations()) {
        for (int64_t repeat = location.repeat(); repeat > 0; --repeat) {
            // More locations than ranges: stop before the index runs past the last one.
            if (next >= splits.Size()) {
                throw QBXClientException("Locations length is incorrect.");
            }
            splits.MutableGet(next++).SetLocation(location.location());
        }
    }
    // Fewer locations than ranges. The repeats must add up to the number of ranges exactly, and
    // since there is at least one range, an answer without any locations is refused too.
    if (next != splits.Size()) {
        throw QBXClientException("Locations length is incorrect.");
    }
}

void QBXProtocolBuilder::ParseProtobufResult(const std::shared_ptr<Message>& message,
                                             std::shared_ptr<DescribeTableSecretResult>* result) {
    *result = std::make_shared<DescribeTableSecretResult>();
    // Maps by name rather than by casting the number, so the two enumerations need not agree in
    // their values. Anything other than the two named models is reported as LEGACY.
    switch (Expect<pb::DescribeTableSecretResponse>(message).table_meta_secret().model_type()) {
        case pb::HBASE_COMPATIBLE:
            (*result)->SetModelType(HBASE_COMPATIBLE);
            break;
        case pb::LORVANE:
            (*result)->SetModelType(LORVANE);
            break;
        default:
            (*result)->SetModelType(LEGACY);
            break;
    }
}

}  // namespace tavlon::lorvane
