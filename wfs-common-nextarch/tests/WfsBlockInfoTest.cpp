/*
 * Checks how a block record becomes a stored FlatBuffers value and comes back from it, and which
 * values are refused. The sample helpers fill a record and its nested feature; the tests encode
 * such a record, or build bytes by hand, pass them to decodeFromBackend and compare what the
 * getters give. The inode block key is an argument beside the value, so the file id comes from the
 * key and not from the bytes. Some tests look below the getters, at table slots or raw bytes,
 * because a default that was written and one that was left out read the same.
 */
#include <gtest/gtest.h>

#include "wfs-common-nextarch/ccapi/WfsBlockInfo.h"
#include "wfs-common-nextarch/ccapi/WfsFbBlockInfoProto.h"
#include "wfs-common-nextarch/ccapi/WfsFlatBufferUtil.h"

namespace {

std::shared_ptr<std::string> blkStr(const std::string& text) { return std::make_shared<std::string>(text); }

// Slot i of a FlatBuffers vtable lies at byte 4 + 2 * i, after two 16-bit sizes, so slot 0 is at 4
// and slot 11 at 26. CheckField tells a field that was written from one left out. The buffer is
// not verified first, so pass only bytes that encode() has just made.
std::vector<bool> blkSlotsPresent(const std::string& buffer, int slots) {
    const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(buffer.data());
    std::vector<bool> present;
    for (int i = 0; i < slots; ++i) {
        present.push_back(table->CheckField(static_cast<flatbuffers::voffset_t>(4 + 2 * i)));
    }
    return present;
}

// The state is a parameter because it decides whether the owning block counts as complete: 0 does,
// 3 does not.
std::shared_ptr<WfsBlockUCFeatureProto> sampleFeature(int32_t state) {
    auto feature = std::make_shared<WfsBlockUCFeatureProto>();
    feature->setUcState(state);
    // The length 7 is needed: without it the string would end at the NUL and hold just "uc".
    feature->setUcData(blkStr(std::string("uc\0data", 7)));
    feature->setUcIndex(3);
    feature->setUcNumber(99);
    auto replicas = std::make_shared<WfsBlockUCFeatureProto::ReplicaList>();
    auto replica = std::make_shared<WfsReplicaUCFeatureProto>();
    replica->setReplicaData(blkStr("r0"));
    replica->setReplicaState(1);
    replica->setReplicaNumber(7);
    replica->setReplicaFlag(true);
    replicas->push_back(replica);
    // A replica with nothing set sits beside the full one, so the list also carries an element
    // whose data is null.
    replicas->push_back(std::make_shared<WfsReplicaUCFeatureProto>());
    feature->setReplicas(replicas);
    return feature;
}

// Picks values that differ from a new record's and that a wrong width or sign would change: a
// negative short, and a CRC with its top bit set. The inode block key stays unset, since a decoder
// receives it separately.
WfsBlockInfo sampleBlockInfo() {
    WfsBlockInfo info;
    info.setId(1073741825);
    info.setGs(1001);
    info.setSize(134217728);
    info.setAuxShort(-3);
    info.setType(1);
    info.setBackLoc(blkStr("dataDir"));
    info.setTruncated(true);
    info.setBlockCrc(0xFEDCBA9876543210ULL);
    info.setVer(5);
    info.setOff(42);
    auto locations = std::make_shared<WfsBlockInfo::LocationList>();
    auto location = std::make_shared<WfsBlockLocationProto>();
    location->setPrimary(blkStr("p1"));
    location->setSecondary(blkStr("s1"));
    locations->push_back(location);
    locations->push_back(std::make_shared<WfsBlockLocationProto>());
    info.setLocations(locations);
    info.setUcFeature(sampleFeature(2));
    return info;
}

// Dereferences both back locations, so neither may be null. Locations, feature and file id are not
// compared here; a caller that cares about them checks them itself.
void expectSameBlockFields(const WfsBlockInfo& a, const WfsBlockInfo& b) {
    EXPECT_EQ(a.getId(), b.getId());
    EXPECT_EQ(a.getGs(), b.getGs());
    EXPECT_EQ(a.getSize(), b.getSize());
    EXPECT_EQ(a.getAuxShort(), b.getAuxShort());
    EXPECT_EQ(a.getType(), b.getType());
    EXPECT_EQ(*a.getBackLoc(), *b.getBackLoc());
    EXPECT_EQ(a.isTruncated(), b.isTruncated());
    EXPECT_EQ(a.getBlockCrc(), b.getBlockCrc());
    EXPECT_EQ(a.getVer(), b.getVer());
    EXPECT_EQ(a.getOff(), b.getOff());
    EXPECT_EQ(a.isCompleteBlock(), b.isCompleteBlock());
}

TEST(WfsBlockInfo, DecodeRefusesDamagedValuesWithAStatus) {
    auto valid = sampleBlockInfo().encode();
    auto noTerminator = std::make_shared<std::string>(*valid);
    // A FlatBuffers string is followed by a NUL that its length does not count. Overwriting the
    // byte two past the start of "p1" removes that NUL and leaves the length as it was.
    noTerminator->at(noTerminator->find("p1") + 2) = 'x';
    auto rootPastEnd = std::make_shared<std::string>(*valid);
    // The first four bytes are the little-endian offset of the root table. Setting the highest one
    // to 0x7f moves the root to 0x7f000000 or beyond, far outside the buffer.
    rootPastEnd->at(3) = 0x7f;
    const std::vector<std::pair<const char*, std::shared_ptr<std::string>>> cases = {
        {"null", nullptr},
        {"empty", blkStr("")},
        {"four bytes", blkStr("abcd")},
        {"root past end", rootPastEnd},
        {"location text without terminator", noTerminator},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        std::shared_ptr<WfsStatus> status;
        EXPECT_EQ(WfsBlockInfo::decodeFromBackend(blkStr("1-2"), value, status), nullptr);
        // Stops the test before the next line would dereference a null status.
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->getCode(), WfsCode::Corruption);
        // The overload without a status must refuse the same values, with null as its one signal.
        EXPECT_EQ(WfsBlockInfo::decodeFromBackend(blkStr("1-2"), value), nullptr);
    }
}

// A block without a feature counts as complete. If unreadable feature bytes were treated as no
// feature, a block still under construction would come back as finished, so the whole record is
// refused, and the message must name the block.
TEST(WfsBlockInfo, DamagedFeatureRefusesTheBlockInsteadOfCompletingIt) {
    WfsFbBlockInfoProto proto;
    proto.setId(9);
    proto.setUcFeature(blkStr("garbage feature bytes"));
    std::shared_ptr<WfsStatus> status;
    EXPECT_EQ(WfsBlockInfo::decodeFromBackend(nullptr, proto.encode(), status), nullptr);
    EXPECT_EQ(status->getCode(), WfsCode::Corruption);
    EXPECT_NE(status->getMessage().find("block 9"), std::string::npos) << status->getMessage();
}

// Builds the table by hand, because encode() writes scalars even at their defaults. Just the id is
// written, plus an empty back location on the second pass; both passes must read back the default
// location.
TEST(WfsBlockInfo, MissingFieldsDecodeToTheirDefaults) {
    for (const char* backLoc : {static_cast<const char*>(nullptr), ""}) {
        flatbuffers::FlatBufferBuilder fbb;
        flatbuffers::Offset<flatbuffers::String> loc;
        if (backLoc != nullptr) {
            // The string has to be made before StartTable, as FlatBuffers does not allow one
            // object to be built inside another.
            loc = fbb.CreateString(backLoc);
        }
        const auto start = fbb.StartTable();
        // AddOffset skips a null offset, so the first pass leaves the field out and the second
        // stores an empty text.
        fbb.AddOffset(WfsFbBlockInfo::VT_BACKLOC, loc);
        fbb.AddElement<int64_t>(WfsFbBlockInfo::VT_ID, 5);
        auto value = WfsFlatBufferUtil::finish(fbb, flatbuffers::Offset<WfsFbBlockInfo>(fbb.EndTable(start)));
        auto info = WfsBlockInfo::decodeFromBackend(blkStr("7-1"), value);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->getId(), 5);
        EXPECT_EQ(*info->getBackLoc(), ".tqrdata");
        EXPECT_EQ(info->getOff(), -1);
        EXPECT_EQ(info->getUcFeature(), nullptr);
        EXPECT_TRUE(info->isCompleteBlock());
        EXPECT_EQ(info->getLocations(), nullptr);
    }
}

// No feature and a feature in state 0 both mean complete; state 3 does not. The answer must follow
// each new feature that is set on the same record.
TEST(WfsBlockInfo, CompletenessFollowsTheFeatureState) {
    WfsBlockInfo info;
    EXPECT_TRUE(info.isCompleteBlock());
    info.setUcFeature(sampleFeature(0));
    EXPECT_TRUE(info.isCompleteBlock());
    info.setUcFeature(sampleFeature(3));
    EXPECT_FALSE(info.isCompleteBlock());
}

// The expected file id is the first non-empty piece of the key between dashes, with blanks
// trimmed: "-7" gives "7" and " 42 -x" gives "42". A key without such a piece gives null, not an
// empty text.
TEST(WfsBlockInfo, InodeBlockKeyGivesTheFileId) {
    const std::vector<std::pair<std::shared_ptr<std::string>, std::shared_ptr<std::string>>> cases = {
        {blkStr("16385-7"), blkStr("16385")},
        {blkStr("-7"), blkStr("7")},
        {blkStr(" 42 -x"), blkStr("42")},
        {blkStr(""), nullptr},
        {blkStr("-"), nullptr},
        {nullptr, nullptr},
    };
    for (const auto& [key, fid] : cases) {
        WfsBlockInfo info;
        info.setInodeBlockKey(key);
        // Compares pointers, so the getter must return the very object that was set.
        EXPECT_EQ(info.getInodeBlockKey(), key);
        if (fid) {
            ASSERT_NE(info.getFid(), nullptr);
            EXPECT_EQ(*info.getFid(), *fid);
        } else {
            EXPECT_EQ(info.getFid(), nullptr);
        }
    }
}

TEST(WfsBlockInfo, TextForm) {
    WfsBlockInfo info;
    EXPECT_EQ(*info.toString(),
              "[ Block <null>, id 0 fid <null>, size 0 isComplete 1, type LOCAL, backLoc .tqrdata, truncated 0, "
              "blockCrc 0, gs 0, ver 0, off -1 ]");
    // Type 5 has no name and prints as nothing, while the CRC prints unsigned: UINT64_MAX must not
    // show as -1.
    info.setType(5);
    info.setBlockCrc(UINT64_MAX);
    info.setInodeBlockKey(blkStr("16385-2"));
    EXPECT_EQ(*info.toString(),
              "[ Block 16385-2, id 0 fid 16385, size 0 isComplete 1, type , backLoc .tqrdata, truncated 0, "
              "blockCrc 18446744073709551615, gs 0, ver 0, off -1 ]");
}

TEST(WfsBlockInfo, NewRecordEncodesItsScalarsAndDefaultLocation) {
    WfsBlockInfo info;
    auto value = info.encode();
    // Ten of the twelve slots are written although the record is new. The two left out, 2 and 5,
    // agree with the null locations and the null feature checked below.
    EXPECT_EQ(blkSlotsPresent(*value, 12),
              (std::vector<bool>{true, true, false, true, true, false, true, true, true, true, true, true}));
    auto decoded = WfsBlockInfo::decodeFromBackend(nullptr, value);
    ASSERT_NE(decoded, nullptr);
    expectSameBlockFields(info, *decoded);
    EXPECT_EQ(decoded->getLocations(), nullptr);
    EXPECT_EQ(decoded->getUcFeature(), nullptr);
    EXPECT_EQ(decoded->getFid(), nullptr);
    // Reads the same bytes through the lower wrapper, to show that -1 is what was stored and not
    // something the decoder filled in.
    EXPECT_EQ(WfsFbBlockInfoProto::fromData(value)->getOff(), -1);
}

TEST(WfsBlockInfo, StoredValueRoundTripsByteForByte) {
    WfsBlockInfo original = sampleBlockInfo();
    auto value = original.encode();
    auto decoded = WfsBlockInfo::decodeFromBackend(blkStr("16385-1"), value);
    ASSERT_NE(decoded, nullptr);
    expectSameBlockFields(original, *decoded);
    // The size is asserted first because the next lines index the list.
    ASSERT_EQ(decoded->getLocations()->size(), 2u);
    EXPECT_EQ(*(*decoded->getLocations())[0]->getPrimary(), "p1");
    EXPECT_EQ(*(*decoded->getLocations())[0]->getSecondary(), "s1");
    // A text that was never set must come back as null and not as an empty string.
    EXPECT_EQ((*decoded->getLocations())[1]->getPrimary(), nullptr);

    auto feature = decoded->getUcFeature();
    ASSERT_NE(feature, nullptr);
    EXPECT_EQ(feature->getUcState(), 2);
    EXPECT_EQ(*feature->getUcData(), std::string("uc\0data", 7));
    EXPECT_EQ(feature->getUcIndex(), 3);
    EXPECT_EQ(feature->getUcNumber(), 99);
    ASSERT_EQ(feature->getReplicas()->size(), 2u);
    auto replica = (*feature->getReplicas())[0];
    EXPECT_EQ(*replica->getReplicaData(), "r0");
    EXPECT_EQ(replica->getReplicaState(), 1);
    EXPECT_EQ(replica->getReplicaNumber(), 7);
    EXPECT_TRUE(replica->getReplicaFlag());

    // Re-encoding an unchanged record gives the stored bytes back, nested feature included.
    auto storedFeature = WfsFbBlockInfoProto::fromData(value)->getUcFeature();
    auto again = decoded->encode();
    EXPECT_EQ(*again, *value);
    EXPECT_EQ(*WfsFbBlockInfoProto::fromData(again)->getUcFeature(), *storedFeature);
}

// An empty list and no list are different values: the first must be stored as a list of length
// zero, or it would decode to null.
TEST(WfsBlockInfo, EmptyLocationListStaysAnEmptyList) {
    WfsBlockInfo info;
    info.setLocations(std::make_shared<WfsBlockInfo::LocationList>());
    auto decoded = WfsBlockInfo::decodeFromBackend(nullptr, info.encode());
    ASSERT_NE(decoded, nullptr);
    ASSERT_NE(decoded->getLocations(), nullptr);
    EXPECT_TRUE(decoded->getLocations()->empty());
}

// Scalars must be in the buffer even when they hold defaults, such as index -1 and replica state
// 4, so that a reader with other defaults sees the same values. Unset data stays absent.
TEST(WfsBlockInfo, EmptyFeatureWrappersWriteTheirDefaultsExplicitly) {
    WfsBlockUCFeatureProto feature;
    auto replicas = std::make_shared<WfsBlockUCFeatureProto::ReplicaList>();
    replicas->push_back(std::make_shared<WfsReplicaUCFeatureProto>());
    feature.setReplicas(replicas);
    auto buffer = feature.encode();
    EXPECT_EQ(blkSlotsPresent(*buffer, 5), (std::vector<bool>{true, true, false, true, true}));
    const auto* table = flatbuffers::GetRoot<WfsBlockUCFeature>(buffer->data());
    EXPECT_EQ(table->ucIndex(), -1);
    const auto* replica = table->replicas()->Get(0);
    // Generated FlatBuffers classes derive privately from Table, so the cast is what makes
    // CheckField reachable.
    const auto* replicaTable = reinterpret_cast<const flatbuffers::Table*>(replica);
    EXPECT_FALSE(replicaTable->CheckField(WfsReplicaUCFeature::VT_REPLICADATA));
    EXPECT_TRUE(replicaTable->CheckField(WfsReplicaUCFeature::VT_REPLICASTATE));
    EXPECT_TRUE(replicaTable->CheckField(WfsReplicaUCFeature::VT_REPLICANUMBER));
    EXPECT_TRUE(replicaTable->CheckField(WfsReplicaUCFeature::VT_REPLICAFLAG));
    EXPECT_EQ(replica->replicaState(), 4);
}

TEST(WfsBlockInfo, AbsentLocationsReadAsNullEveryTime) {
    WfsFbBlockInfoProto empty;
    auto read = WfsFbBlockInfoProto::fromData(empty.encode());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getLocations(), nullptr);
    // The repeat matters: a getter that keeps the result of its first call must not turn null into
    // an empty list on the second.
    EXPECT_EQ(read->getLocations(), nullptr);
}

std::string blkHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    // The loop variable is unsigned so that bytes from 0x80 up give an index of 8 to 15; a signed
    // char would shift to a negative one.
    for (unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

// The stored bytes of a new record: fields are added from `off` down to `id`, every scalar
// written, so a change of field order, defaults or add order shows here.
TEST(WfsBlockInfo, StoredBytesOfANewRecordAreFixed) {
    WfsBlockInfo info;
    EXPECT_EQ(blkHex(*info.encode()),
              "24000000000000001c00440004000c000000140020000000230024002b002c0034003c001c000000000000000000000000000000"
              "0000000000000000000000000000000000000000200000000000000000000000000000000000000000000000ffffffffffffffff"
              "080000002e7471726461746100000000");
}

}  // namespace
