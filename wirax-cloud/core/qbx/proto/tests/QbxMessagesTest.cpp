// The wide-table protocol messages against wire bytes written out by hand: field numbers,
// wire types, labels and defaults are what the service reads, so each case pins them.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/qbx/proto/lor_vane.pb.h"
#include "wirax-cloud/core/qbx/proto/lor_vane_filter.pb.h"

namespace pb = com::tavlon::lorvane::protocol;

namespace {

// Keeps the low eight bits of each value, so character literals and numbers mix freely in one
// list: 't' becomes 0x74 and 0xff stays one byte. Bytes are pushed one at a time because many of
// the sequences contain zeros, which would cut short a string made from a C literal.
std::string Bytes(std::initializer_list<unsigned> values) {
    std::string out;
    for (unsigned v : values) out.push_back(static_cast<char>(v));
    return out;
}

// Renders bytes as space-separated hex pairs so that a failed comparison prints something
// readable. The bytes 0x0a, 0x01 come out as "0a 01 ", trailing space included, which does no harm
// because both sides of a comparison pass through here.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The element type must be unsigned. Where plain char is signed, 0xff would be -1, and
    // shifting it right would give a negative index into the digits.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
        out.push_back(' ');
    }
    return out;
}

// A message built in code and the exact bytes it must serialize to.
struct WireCase {
    const char* name;
    // Returns a fresh message through the base class, so one list can hold cases of unrelated
    // message types. Each lambda returns its concrete unique_ptr, which converts to the base
    // pointer on the way out.
    std::function<std::unique_ptr<google::protobuf::Message>()> build;
    // Written by hand and not taken from the serializer; otherwise a wrong field number in the
    // schema would agree with itself.
    std::string wire;
};

// The plain-buffer primary key with no columns: header, row-pk tag, row-checksum tag, 0.
const std::string kEmptyKey = Bytes({0x75, 0, 0, 0, 0x01, 0x09, 0x00});

// To read the expected bytes: a tag is (field number << 3) | wire type, where type 0 is a varint
// and type 2 is a length followed by that many bytes. So 0x0a is field 1 with a length and 0x28 is
// field 5 as a varint. Fields are written in field number order, whatever the order of the
// setters, and a submessage's length counts all the bytes nested in it. When a field is added to a
// case, every enclosing length has to grow too.
std::vector<WireCase> WireCases() {
    std::vector<WireCase> cases;
    // The key is seven bytes long with zeros inside, so this also shows that the row field is
    // carried by length and not cut at a zero. Nothing sets field 4, so the bytes step from 0x1a
    // (field 3) to 0x2a (field 5).
    cases.push_back({"PutRowRequest with condition",
                     [] {
                         auto m = std::make_unique<pb::PutRowRequest>();
                         m->set_table_name("t");
                         m->set_row(kEmptyKey);
                         m->mutable_condition()->set_row_existence(pb::EXPECT_NOT_EXIST);
                         m->set_transaction_id("x");
                         return m;
                     },
                     Bytes({0x0a, 1, 't', 0x12, 7, 0x75, 0, 0, 0, 0x01, 0x09, 0x00, 0x1a, 2, 0x08, 2, 0x2a, 1, 'x'})});
    // Sets each field from 1 to 11 once, so the tags climb without a gap from 0x0a to 0x5a. The
    // time range is a submessage whose only set member is its field 3, hence 0x22, 2, 0x18, 5.
    cases.push_back({"GetRowRequest fields 3 to 11",
                     [] {
                         auto m = std::make_unique<pb::GetRowRequest>();
                         m->set_table_name("t");
                         m->set_primary_key("k");
                         m->add_columns_to_get("c");
                         m->mutable_time_range()->set_specific_time(5);
                         m->set_max_versions(1);
                         // False differs from the default of true, and an explicitly set field is
                         // written even when its value is zero: this gives the pair 0x30, 0.
                         m->set_cache_blocks(false);
                         m->set_filter("f");
                         m->set_start_column("s");
                         m->set_end_column("e");
                         m->set_token("o");
                         m->set_transaction_id("x");
                         return m;
                     },
                     Bytes({0x0a, 1,    't', 0x12, 1,    'k', 0x1a, 1,    'c', 0x22, 2,    0x18, 5,   0x28, 1, 0x30,
                            0,    0x3a, 1,   'f',  0x42, 1,   's',  0x4a, 1,   'e',  0x52, 1,    'o', 0x5a, 1, 'x'})});
    // Field 18 is beyond what a one-byte tag can hold, since that ends at field 15. Its tag is 18
    // x 8 + 2 = 146, which as a varint is 0x92, 0x01.
    cases.push_back({"GetRangeRequest with scan operation (field 18)",
                     [] {
                         auto m = std::make_unique<pb::GetRangeRequest>();
                         m->set_table_name("t");
                         m->set_direction(pb::BACKWARD);
                         m->set_limit(3);
                         m->set_inclusive_start_primary_key("a");
                         m->set_exclusive_end_primary_key("b");
                         m->set_scan_operation("s");
                         return m;
                     },
                     Bytes({0x0a, 1, 't', 0x10, 1, 0x30, 3, 0x3a, 1, 'a', 0x42, 1, 'b', 0x92, 0x01, 1, 's'})});
    // The table meta is 17 bytes: 3 for the name, 7 for the key column and 7 for the defined
    // column, the last two each being a tag, a length and 5 bytes of content.
    cases.push_back({"CreateTableRequest index metas (7) and local transactions (8)",
                     [] {
                         auto m = std::make_unique<pb::CreateTableRequest>();
                         auto* meta = m->mutable_table_meta();
                         meta->set_table_name("t");
                         auto* key = meta->add_primary_key();
                         key->set_name("k");
                         key->set_type(pb::BINARY);
                         meta->add_defined_column()->set_name("d");
                         meta->mutable_defined_column(0)->set_type(pb::DCT_BLOB);
                         // Zero is set on purpose: the field has presence, so it still goes out as
                         // 0x08, 0 inside the two enclosing messages.
                         m->mutable_reserved_throughput()->mutable_capacity_unit()->set_read(0);
                         // A negative number in a plain varint field is sign-extended to 64 bits
                         // and takes ten bytes, nine of 0xff and a final 0x01. With its tag, the
                         // options message is therefore 11 bytes long.
                         m->mutable_table_options()->set_time_to_live(-1);
                         auto* range = m->add_partitions();
                         range->set_begin("a");
                         range->set_end("b");
                         auto* index = m->add_index_metas();
                         index->set_name("i");
                         index->set_index_update_mode(pb::IUM_SYNC_INDEX);
                         index->set_index_type(pb::IT_LOCAL_INDEX);
                         m->set_enable_local_txn(true);
                         return m;
                     },
                     Bytes({0x0a, 17,   0x0a, 1,    't',  0x12, 5,    0x0a, 1,    'k', 0x10, 3,  0x1a, 5,    0x0a,
                            1,    'd',  0x10, 7,    0x12, 4,    0x0a, 2,    0x08, 0,   0x1a, 11, 0x08, 0xff, 0xff,
                            0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01, 0x22, 6,   0x0a, 1,  'a',  0x12, 1,
                            'b',  0x3a, 7,    0x0a, 1,    'i',  0x20, 1,    0x28, 1,   0x40, 1})});
    // Fields 5 and 7 stay unset, so the tags go from 0x20 (field 4) to 0x32 (field 6) and then
    // 0x42 (field 8). The index meta adds up to 13 bytes: three strings of 3 bytes and two enums
    // of 2.
    cases.push_back(
        {"DescribeTableResponse shard splits (6) and index metas (8)",
         [] {
             auto m = std::make_unique<pb::DescribeTableResponse>();
             m->mutable_table_meta()->set_table_name("t");
             auto* details = m->mutable_reserved_throughput_details();
             // The call matters although its result is dropped: asking for the mutable submessage
             // marks it as present, and it is written as 0x0a, 0. Without it those two bytes would
             // be missing and the enclosing length would be 2, not 4.
             details->mutable_capacity_unit();
             details->set_last_increase_time(2);
             m->mutable_table_options()->set_max_versions(100);
             m->set_table_status(pb::UPDATING);
             m->add_shard_splits("s");
             auto* index = m->add_index_metas();
             index->set_name("i");
             index->add_primary_key("p");
             index->add_defined_column("d");
             // Both index enums are set to their value 0 here, where the create-table case uses 1.
             // They still appear as 0x20, 0 and 0x28, 0.
             index->set_index_update_mode(pb::IUM_ASYNC_INDEX);
             index->set_index_type(pb::IT_GLOBAL_INDEX);
             return m;
         },
         Bytes({0x0a, 3,   0x0a, 1,  't',  0x12, 4,   0x0a, 0, 0x10, 2,    0x1a, 2,   0x10, 100, 0x20, 5, 0x32,
                1,    's', 0x42, 13, 0x0a, 1,    'i', 0x12, 1, 'p',  0x1a, 1,    'd', 0x20, 0,   0x28, 0})});
    // The lengths nest as follows: the row holds 2 + 3 + 7 + 7 = 19 bytes, and the table adds its
    // 3-byte name and the row's tag and length, making 24. The transaction id and the atomic flag
    // belong to the request itself and follow the table.
    cases.push_back({"BatchWriteRowRequest rows with type, condition and return content",
                     [] {
                         auto m = std::make_unique<pb::BatchWriteRowRequest>();
                         auto* table = m->add_tables();
                         table->set_table_name("t");
                         auto* row = table->add_rows();
                         row->set_type(pb::DELETE);
                         row->set_row_change("r");
                         row->mutable_condition()->set_row_existence(pb::IGNORE);
                         row->mutable_condition()->set_column_condition("c");
                         row->mutable_return_content()->set_return_type(pb::RT_PK);
                         row->mutable_return_content()->add_return_column_names("n");
                         m->set_transaction_id("x");
                         m->set_is_atomic(true);
                         return m;
                     },
                     Bytes({0x0a, 24, 0x0a, 1,    't', 0x12, 19, 0x08, 3, 0x12, 1,    'r', 0x1a, 5,    0x08, 0,
                            0x12, 1,  'c',  0x22, 5,   0x08, 1,  0x12, 1, 'n',  0x12, 1,   'x',  0x18, 1})});
    // The row holds 2 + 8 + 6 + 3 + 3 = 22 bytes and the table 27. Only the write units are set,
    // so the capacity unit starts at 0x10, its field 2, with nothing sent for the read units.
    cases.push_back({"BatchGetRowResponse row with error and next token",
                     [] {
                         auto m = std::make_unique<pb::BatchGetRowResponse>();
                         auto* table = m->add_tables();
                         table->set_table_name("t");
                         auto* row = table->add_rows();
                         row->set_is_ok(false);
                         row->mutable_error()->set_code("c");
                         row->mutable_error()->set_message("m");
                         row->mutable_consumed()->mutable_capacity_unit()->set_write(1);
                         row->set_row("r");
                         row->set_next_token("n");
                         return m;
                     },
                     Bytes({0x0a, 27,  0x0a, 1, 't',  0x12, 22,   0x08, 0,    0x12, 6,   0x0a, 1, 'c', 0x12,
                            1,    'm', 0x1a, 4, 0x0a, 2,    0x10, 1,    0x22, 1,    'r', 0x2a, 1, 'n'})});
    // Zigzag coding maps 1 to 2 and -1 to 1, which is why the two locations end in 0x10, 2 and
    // 0x10, 1. Declared as a plain int64, the field would send 1 as 1 and -1 as ten bytes, so the
    // pair of signs tells the two types apart.
    cases.push_back({"split locations: repeat is a zigzag sint64",
                     [] {
                         auto m = std::make_unique<pb::ComputeSplitPointsBySizeResponse>();
                         m->mutable_consumed()->mutable_capacity_unit();
                         auto* schema = m->add_schema();
                         schema->set_name("k");
                         schema->set_type(pb::INTEGER);
                         schema->set_option(pb::AUTO_INCREMENT);
                         m->add_split_points("p");
                         m->add_locations()->set_location("h");
                         m->mutable_locations(0)->set_repeat(1);
                         m->add_locations()->set_location("g");
                         m->mutable_locations(1)->set_repeat(-1);
                         return m;
                     },
                     Bytes({0x0a, 2,    0x0a, 0,    0x12, 7,   0x0a, 1, 'k',  0x10, 1,    0x18, 1,   0x1a, 1,
                            'p',  0x22, 5,    0x0a, 1,    'h', 0x10, 2, 0x22, 5,    0x0a, 1,    'g', 0x10, 1})});
    // Each level is serialized on its own and stored as a byte string in the filter field of the
    // next, so the inside must be finished before the outside is built. The sizes grow from 20
    // bytes for the single filter to 24 for the sub-filter and 28 for the composite. Parsing the
    // outermost message does not interpret the inner bytes.
    cases.push_back({"nested filter: composite holding a single-column filter",
                     [] {
                         pb::SingleColumnValueFilter single;
                         single.set_comparator(pb::CT_LESS_EQUAL);
                         single.set_column_name("c");
                         single.set_column_value(Bytes({0x00, 1, 0, 0, 0, 0, 0, 0, 0}));
                         single.set_filter_if_missing(true);
                         single.set_latest_version_only(false);
                         pb::CompositeColumnValueFilter composite;
                         composite.set_combinator(pb::LO_OR);
                         auto* sub = composite.add_sub_filters();
                         sub->set_type(pb::FT_SINGLE_COLUMN_VALUE);
                         sub->set_filter(single.SerializeAsString());
                         auto m = std::make_unique<pb::Filter>();
                         m->set_type(pb::FT_COMPOSITE_COLUMN_VALUE);
                         m->set_filter(composite.SerializeAsString());
                         return m;
                     },
                     Bytes({0x08, 2,    0x12, 28,   0x08, 3, 0x12, 24, 0x08, 1, 0x12, 20, 0x08, 6, 0x12, 1,
                            'c',  0x1a, 9,    0x00, 1,    0, 0,    0,  0,    0, 0,    0,  0x20, 1, 0x28, 0})});
    cases.push_back({"table secret and model type",
                     [] {
                         auto m = std::make_unique<pb::DescribeTableSecretResponse>();
                         m->mutable_table_meta_secret()->set_model_type(pb::LORVANE);
                         return m;
                     },
                     Bytes({0x0a, 2, 0x08, 3})});
    return cases;
}

// Checks the two directions separately: the built message must serialize to the hand-written
// bytes, and those bytes must parse and serialize back unchanged.
TEST(QbxMessages, SerializeToHandWrittenBytesAndParseBack) {
    for (const auto& c : WireCases()) {
        SCOPED_TRACE(c.name);
        auto built = c.build();
        std::string wire;
        ASSERT_TRUE(built->SerializeToString(&wire));
        EXPECT_EQ(Hex(wire), Hex(c.wire));
        // New() on the base pointer makes an empty message of the same concrete type, and the
        // caller owns it.
        std::unique_ptr<google::protobuf::Message> parsed(built->New());
        // Parses the expected bytes, not the ones just produced, so a serializer mistake cannot
        // hide a parser one. A failure here ends the whole test, leaving later cases unrun.
        ASSERT_TRUE(parsed->ParseFromString(c.wire));
        // This alone would not prove the field numbers, because unknown fields are kept and
        // written back as well; the hex comparison above does that part.
        EXPECT_EQ(parsed->SerializeAsString(), c.wire);
    }
}

TEST(QbxMessages, CacheBlocksDefaultsToTrueAndIsSentOnlyWhenSet) {
    pb::GetRowRequest row;
    pb::TableInBatchGetRowRequest batch;
    pb::GetRangeRequest range;
    // Reading an unset field returns the default declared in the schema and does not mark the
    // field as present.
    EXPECT_TRUE(row.cache_blocks());
    EXPECT_TRUE(batch.cache_blocks());
    EXPECT_TRUE(range.cache_blocks());

    // Parsed from bytes that never mention it, the flag still reads true.
    ASSERT_TRUE(row.ParseFromString(Bytes({0x0a, 1, 't', 0x12, 0})));
    EXPECT_FALSE(row.has_cache_blocks());
    EXPECT_TRUE(row.cache_blocks());
    // The default stays out of the output too: no 0x30 byte is added after a parse and two reads.
    EXPECT_EQ(Hex(row.SerializeAsString()), Hex(Bytes({0x0a, 1, 't', 0x12, 0})));
}

// Parsing fails when a required field is missing, so success on zero bytes shows that none of
// these types has one at its top level. Required fields deeper down do not count while the
// submessage holding them is absent, which is how a batch response passes here and yet can fail
// once it contains a row.
TEST(QbxMessages, EmptyBodyParsesAsEveryMessageWithoutRequiredFields) {
    std::vector<std::unique_ptr<google::protobuf::Message>> empties;
    empties.push_back(std::make_unique<pb::ListTableRequest>());
    empties.push_back(std::make_unique<pb::ListTableResponse>());
    empties.push_back(std::make_unique<pb::CreateTableResponse>());
    empties.push_back(std::make_unique<pb::CreateIndexResponse>());
    empties.push_back(std::make_unique<pb::DropIndexResponse>());
    empties.push_back(std::make_unique<pb::DeleteTableResponse>());
    empties.push_back(std::make_unique<pb::CommitTransactionResponse>());
    empties.push_back(std::make_unique<pb::AbortTransactionResponse>());
    empties.push_back(std::make_unique<pb::LoadTableResponse>());
    empties.push_back(std::make_unique<pb::UnloadTableResponse>());
    empties.push_back(std::make_unique<pb::BatchGetRowResponse>());
    empties.push_back(std::make_unique<pb::BatchWriteRowResponse>());
    for (auto& m : empties) {
        SCOPED_TRACE(m->GetTypeName());
        EXPECT_TRUE(m->ParseFromString(std::string()));
    }
}

TEST(QbxMessages, AnswerLackingARequiredFieldFailsToParse) {
    // The smallest valid consumed field: field 1 holding a capacity unit that is present but
    // empty.
    const std::string consumed = Bytes({0x0a, 2, 0x0a, 0});
    struct Case {
        const char* name;
        std::unique_ptr<google::protobuf::Message> message;
        std::string wire;
        bool parses;
    };
    // Filled by push_back because a case owns its message through a unique_ptr and can only be
    // moved; a braced initializer list would need to copy it.
    std::vector<Case> cases;
    cases.push_back({"error without code", std::make_unique<pb::Error>(), Bytes({0x12, 1, 'm'}), false});
    cases.push_back({"error with code only", std::make_unique<pb::Error>(), Bytes({0x0a, 1, 'c'}), true});
    // The row is there with length 0, so the missing consumed field is the only reason for the
    // failure. The next two cases turn this round: consumed alone fails, and adding the empty row
    // makes it parse, so presence is what counts and not content.
    cases.push_back(
        {"get-row answer without consumed", std::make_unique<pb::GetRowResponse>(), Bytes({0x12, 0}), false});
    cases.push_back({"get-row answer without row", std::make_unique<pb::GetRowResponse>(), consumed, false});
    cases.push_back(
        {"get-row answer with empty row", std::make_unique<pb::GetRowResponse>(), consumed + Bytes({0x12, 0}), true});
    cases.push_back({"put-row answer with consumed only", std::make_unique<pb::PutRowResponse>(), consumed, true});
    cases.push_back({"put-row answer without consumed", std::make_unique<pb::PutRowResponse>(), std::string(), false});
    cases.push_back({"range answer without rows", std::make_unique<pb::GetRangeResponse>(), consumed, false});
    cases.push_back(
        {"range answer with empty rows", std::make_unique<pb::GetRangeResponse>(), consumed + Bytes({0x12, 0}), true});
    // The required check goes down into submessages: consumed is present here, but the capacity
    // unit it requires is not.
    cases.push_back(
        {"consumed without capacity unit", std::make_unique<pb::DeleteRowResponse>(), Bytes({0x0a, 0}), false});
    // One table named "t" with one empty row: 3 bytes of name plus 2 for the row give the length
    // 5.
    cases.push_back({"batch row without is_ok", std::make_unique<pb::BatchWriteRowResponse>(),
                     Bytes({0x0a, 5, 0x0a, 1, 't', 0x12, 0}), false});
    cases.push_back(
        {"transaction answer without id", std::make_unique<pb::StartLocalTransactionResponse>(), std::string(), false});
    // An enum number the schema does not define is not a value: the required status is missing.
    cases.push_back({"table status outside the enum", std::make_unique<pb::DescribeTableResponse>(),
                     Bytes({0x0a, 3, 0x0a, 1, 't', 0x12, 4, 0x0a, 0, 0x10, 0, 0x1a, 0, 0x20, 9}), false});
    // The length promises five bytes and only one follows.
    cases.push_back({"truncated length", std::make_unique<pb::ListTableResponse>(), Bytes({0x0a, 5, 'a'}), false});
    // 0x02 decodes to field 0 with wire type 2, and protobuf reserves field number 0 as invalid.
    cases.push_back({"field number 0", std::make_unique<pb::ListTableResponse>(), Bytes({0x02, 0}), false});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message->ParseFromString(c.wire), c.parses);
    }
}

TEST(QbxMessages, SchemasDeclareEveryMessageAndEnum) {
    // The descriptor of one message leads to the file that declares it, and from there to
    // everything else in that schema.
    const auto* main = pb::Error::descriptor()->file();
    const auto* filter = pb::Filter::descriptor()->file();
    // The counts cover top-level declarations only. Adding or removing a message or enum in either
    // schema means changing these numbers; the 16 and 3 enums are also the 19 listed in the enum
    // number test.
    EXPECT_EQ(main->message_type_count(), 68);
    EXPECT_EQ(main->enum_type_count(), 16);
    EXPECT_EQ(filter->message_type_count(), 4);
    EXPECT_EQ(filter->enum_type_count(), 3);
    EXPECT_EQ(main->dependency_count(), 0);
    // Neither schema imports the other, which fits with filters travelling inside requests as
    // serialized bytes.
    EXPECT_EQ(filter->dependency_count(), 0);
    EXPECT_EQ(main->package(), "com.tavlon.lorvane.protocol");
    EXPECT_EQ(filter->package(), "com.tavlon.lorvane.protocol");
}

TEST(QbxMessages, EnumNumbersMatchTheProtocol) {
    struct Case {
        const google::protobuf::EnumDescriptor* type;
        // Names and numbers in the order the schema declares them, since the loop compares by
        // position.
        std::vector<std::pair<const char*, int>> values;
    };
    const std::vector<Case> cases = {
        {pb::PrimaryKeyType_descriptor(), {{"INTEGER", 1}, {"STRING", 2}, {"BINARY", 3}}},
        {pb::DefinedColumnType_descriptor(),
         {{"DCT_INTEGER", 1}, {"DCT_DOUBLE", 2}, {"DCT_BOOLEAN", 3}, {"DCT_STRING", 4}, {"DCT_BLOB", 7}}},
        {pb::PrimaryKeyOption_descriptor(), {{"AUTO_INCREMENT", 1}}},
        {pb::BloomFilterType_descriptor(), {{"NONE", 1}, {"CELL", 2}, {"ROW", 3}}},
        {pb::DataBlockType_descriptor(), {{"DBT_PLAIN_BUFFER", 0}, {"DBT_SIMPLE_ROW_MATRIX", 1}}},
        {pb::CompressType_descriptor(), {{"CPT_NONE", 0}}},
        {pb::IndexUpdateMode_descriptor(), {{"IUM_ASYNC_INDEX", 0}, {"IUM_SYNC_INDEX", 1}}},
        {pb::IndexType_descriptor(), {{"IT_GLOBAL_INDEX", 0}, {"IT_LOCAL_INDEX", 1}}},
        {pb::TableStatus_descriptor(),
         {{"ACTIVE", 1}, {"INACTIVE", 2}, {"LOADING", 3}, {"UNLOADING", 4}, {"UPDATING", 5}}},
        {pb::RowExistenceExpectation_descriptor(), {{"IGNORE", 0}, {"EXPECT_EXIST", 1}, {"EXPECT_NOT_EXIST", 2}}},
        {pb::ReturnType_descriptor(), {{"RT_NONE", 0}, {"RT_PK", 1}, {"RT_AFTER_MODIFY", 2}}},
        {pb::OperationType_descriptor(), {{"PUT", 1}, {"UPDATE", 2}, {"DELETE", 3}}},
        {pb::Direction_descriptor(), {{"FORWARD", 0}, {"BACKWARD", 1}}},
        {pb::BuildInAggFunctionType_descriptor(),
         {{"COUNT_ROW_FUNC", 1}, {"COUNT_COLUMN_FUNC", 2}, {"MIN_FUNC", 3}, {"MAX_FUNC", 4}, {"SUM_FUNC", 5}}},
        {pb::BuildInGroupByFunctionType_descriptor(), {{"GROUP_BY_NULL", 0}, {"GROUP_BY_COLUMN_NAME", 1}}},
        {pb::ModelType_descriptor(), {{"LEGACY", 1}, {"HBASE_COMPATIBLE", 2}, {"LORVANE", 3}}},
        {pb::FilterType_descriptor(),
         {{"FT_SINGLE_COLUMN_VALUE", 1}, {"FT_COMPOSITE_COLUMN_VALUE", 2}, {"FT_COLUMN_PAGINATION", 3}}},
        {pb::ComparatorType_descriptor(),
         {{"CT_EQUAL", 1},
          {"CT_NOT_EQUAL", 2},
          {"CT_GREATER_THAN", 3},
          {"CT_GREATER_EQUAL", 4},
          {"CT_LESS_THAN", 5},
          {"CT_LESS_EQUAL", 6}}},
        {pb::LogicalOperator_descriptor(), {{"LO_NOT", 1}, {"LO_AND", 2}, {"LO_OR", 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type->name());
        // Must be fatal, because the loop below indexes the expected list by the descriptor's
        // count. It also catches an enum value added to the schema but not listed here.
        ASSERT_EQ(c.type->value_count(), static_cast<int>(c.values.size()));
        for (int i = 0; i < c.type->value_count(); ++i) {
            EXPECT_EQ(c.type->value(i)->name(), c.values[i].first);
            EXPECT_EQ(c.type->value(i)->number(), c.values[i].second);
        }
    }
    // The numbers 5 and 6 lie in the gap between DCT_STRING (4) and DCT_BLOB (7) and must stay
    // undefined.
    EXPECT_FALSE(pb::DefinedColumnType_IsValid(5));
    EXPECT_FALSE(pb::DefinedColumnType_IsValid(6));
}

TEST(QbxMessages, RepeatedFieldsKeepOrderAndDuplicates) {
    pb::TableInBatchGetRowRequest table;
    table.set_table_name("t");
    // The keys are neither sorted nor unique, so sorting or dropping duplicates anywhere on the
    // way would show up.
    for (const char* key : {"b", "a", "b"}) table.add_primary_key(key);
    const std::string wire = table.SerializeAsString();
    EXPECT_EQ(Hex(wire), Hex(Bytes({0x0a, 1, 't', 0x12, 1, 'b', 0x12, 1, 'a', 0x12, 1, 'b'})));
    pb::TableInBatchGetRowRequest back;
    ASSERT_TRUE(back.ParseFromString(wire));
    // Checked fatally before the elements are read, as the indexed getters below need three
    // entries to exist.
    ASSERT_EQ(back.primary_key_size(), 3);
    EXPECT_EQ(back.primary_key(0), "b");
    EXPECT_EQ(back.primary_key(1), "a");
    EXPECT_EQ(back.primary_key(2), "b");
}

}  // namespace
