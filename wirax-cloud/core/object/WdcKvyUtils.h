#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcDialectUtils.h"
#include "wirax-store/core/WdoStrUtil.h"

class WdoFileMetaInfo;
class WdcStoreHandleCtx;
namespace rapidxml {
template <class Ch>
class xml_node;
template <class Ch>
class xml_document;
}  // namespace rapidxml

// The Kvy dialect's static helpers: the shared set of WdcDialectUtils with the Kvy rules
// (39 sub-resources, parameters in map order, version-4 names keeping "/"), plus the Base64
// decoder of the file meta info, the symlink-target encoding, the regions of Kvy endpoints
// and the names of restore states. Stateless; any thread.
class WdcKvyUtils : public WdcDialectUtils<WDC_OBJECT_TYPE_KVY> {
public:
    // Decodes `length` characters into `output` of `outputSize` bytes (0: no limit) and
    // writes a zero byte after the data: the number of bytes, or -1 (absent text), -2
    // (not Base64), -3 (no room). The output is cleared first.
    static int base64Decode(unsigned char* output, const char* text, int length, int outputSize);
    static StringPtr encodeSymlinkTarget(const StringPtr& text);

    // Regions: the public and data-lake endpoint forms (a trailing "-internal" or "-zmf"
    // cut off), then the internal-network forms; empty when no form matches.
    static StringPtr getKvyRegionFromOxsEndpoint(const StringPtr& endpoint);
    static StringPtr getKvyRegionFromIncEndpoint(const StringPtr& endpoint);
    static StringPtr getRegionFromEndpoint(const StringPtr& endpoint);

    // "WDO_RESTORE_STATUS_RESTORING" (1), "WDO_RESTORE_STATUS_COMPLETED" (2), otherwise
    // "WDO_RESTORE_STATUS_UNKNOWN".
    static StringPtr getRestoreStatusString(int status);

    // The file meta info of an object as the value of "x-kvy-meta-wirax": compact JSON in
    // Base64 (WdcKvyUtilsMeta.cpp). Reading never fails the caller: an undecodable value
    // sets 4120 "Failed to decode meta info.", text that is not one JSON document 4001
    // "failed to parse the json WdoString", and either gives an unset record.
    static StringPtr fileMetaInfoToJsonString(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                              const std::shared_ptr<WdoFileMetaInfo>& info);
    static std::shared_ptr<WdoFileMetaInfo> fileMetaInfoFromJsonString(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                                                       const StringPtr& value);

    // XML twins and the Kvy bodies (WdcKvyUtilsXml.cpp).
    static StringPtr getXmlNodeValue(rapidxml::xml_node<char>* node, const char* name);
    static StringPtr newXmlBuff(rapidxml::xml_document<char>* document);
    // <Copy><Object><SourceKey>..</SourceKey><TargetKey>..</TargetKey></Object>..</Copy>
    static StringPtr buildBatchCopyObjectsXml(const std::shared_ptr<WdoStringPairMap>& copies);
    // <RestoreRequest>[<Days>n</Days>][<JobParameters><Tier>t</Tier></JobParameters>]</RestoreRequest>
    static StringPtr buildRestoreObjectXml(int days, const StringPtr& tier);
    static StringPtr buildPutArchiveDirectReadXml(bool enabled);
};
