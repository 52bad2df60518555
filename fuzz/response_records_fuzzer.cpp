// Builds a well-formed namespace reply of one record kind (chosen by the first byte), then
// cuts it at a point the fuzzer chooses and splices the remaining input bytes in. The record
// readers must refuse or read every such body without crashing, and a read that succeeds
// hands back a record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlocksInfo.h"
#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"
#include "wirax-store/core/WdoAclStatus.h"

namespace {

// The first input byte modulo the array's size picks an entry, so adding or removing one remaps
// existing inputs: byte 5 picks index 1 of these four (5 % 4), but would pick index 0 of five. The
// last entry repeats taskNo 1, once as a success and once with an error code, and two of the
// entries carry percent escapes.
const char* const kReplies[] = {
    "<response><status><fileId>1</fileId><length>2</length><path>%2Fa</path><permission>493</permission>"
    "<owner>o</owner><ownerGroup>g</ownerGroup><mtime>1</mtime><atime>1</atime><symlink></symlink>"
    "<storagePolicy>0</storagePolicy><extended><storagePolicyInfo><restoreDays>1</restoreDays>"
    "</storagePolicyInfo></extended></status></response>",
    "<response><fileLength>2</fileLength><underConstruction>false</underConstruction>"
    "<isLastBlockComplete>true</isLastBlockComplete><blocks><block><extendedBlock><poolId>p</poolId>"
    "<blockId>1</blockId><generationStamp>1</generationStamp><numBytes>2</numBytes><backendType>1</backendType>"
    "</extendedBlock><blockToken><identifier>i</identifier><password>w</password><kind>k</kind>"
    "<service>s</service></blockToken><offset>0</offset><corrupt>false</corrupt></block></blocks><deltaBlocks>"
    "<deltaBlock><generationStamp>1</generationStamp><deltaOpType>0</deltaOpType><blocks><block>"
    "<fileOffset>0</fileOffset><numBytes>1</numBytes><backendType>0</backendType><dataType>0</dataType>"
    "<backendLocation>l</backendLocation><migrateImportBlock><inodeId>3</inodeId></migrateImportBlock>"
    "</block></blocks></deltaBlock></deltaBlocks></response>",
    "<response><result><owner>o</owner><group>g</group><permission>1023</permission><stickyBit>true</stickyBit>"
    "<entries><aclEntry><type>0</type><scope>0</scope><permission>7</permission><name>u</name></aclEntry>"
    "</entries></result></response>",
    "<response><state>DONE</state><resultList><resultDetail><taskNo>1</taskNo><success>true</success>"
    "<fileStatuses><status><fileId>1</fileId></status></fileStatuses></resultDetail><resultDetail>"
    "<taskNo>1</taskNo><success>false</success><errCode>30001</errCode><errMsg>a%20b</errMsg></resultDetail>"
    "</resultList></response>",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Byte 0 picks the reply and bytes 1 and 2 the cut, so a shorter input would be read past its
    // end. At exactly three bytes nothing is spliced in and the body is a bare prefix of the
    // reply.
    if (size < 3) return 0;
    const std::string reply = kReplies[data[0] % (sizeof(kReplies) / sizeof(kReplies[0]))];
    // Bytes 1 and 2 form a big-endian number, and the + 1 lets the cut fall at the very end, which
    // keeps the whole reply. Bytes 1 and 2 give 258, so a reply of 100 characters would be cut at
    // 258 % 101 = 56.
    const size_t cut = (static_cast<size_t>(data[1]) << 8 | data[2]) % (reply.size() + 1);
    // The text after the cut is dropped, not moved behind the spliced bytes, so the input itself
    // has to close any element still open at the cut.
    auto body = std::make_shared<std::string>(reply.substr(0, cut));
    body->append(reinterpret_cast<const char*>(data + 3), size - 3);

    auto reader = std::make_unique<WfsResponseXml>();
    if (!reader->parseResponse(body)->ok()) return 0;
    auto root = reader->getResponseNode();
    auto status = std::make_shared<WfsFileStatus>();
    reader->getFileStatus(root, status);
    // Starts null, as do the other out pointers below, so a reader that reports success without
    // setting its record is caught by the abort. Each reader runs on whichever reply was picked,
    // and so also meets trees shaped for another one.
    std::shared_ptr<WfsLocatedBlocksInfo> blocks;
    if (reader->getLocatedBlocks(root, blocks)->ok() && !blocks) abort();
    std::shared_ptr<WdoAclStatus> acl;
    if (reader->getAclStatus(root, "result", acl)->ok() && !acl) abort();
    std::shared_ptr<WfsListDirBatchResult> listing;
    if (reader->getWfsListDirBatchResult(root, listing)->ok() && !listing) abort();
    std::shared_ptr<WdoRenameBatchResult> renames;
    reader->getWdoRenameBatchResult(root, renames);
    return 0;
}
