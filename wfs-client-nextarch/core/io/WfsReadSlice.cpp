#include "wfs-client-nextarch/core/io/WfsReadSlice.h"

#include "wirax-base/core/WcomNullText.h"

std::shared_ptr<std::string> WfsReadSlice::getSliceTypeStr() const {
    switch (sliceType) {
        case SliceType::Normal:
            return std::make_shared<std::string>("Normal");
        case SliceType::MigrateImport:
            return std::make_shared<std::string>("MigrateImport");
        case SliceType::ObjDataImport:
            return std::make_shared<std::string>("ObjDataImport");
    }
    return std::make_shared<std::string>("unknown");
}

namespace {

const char* readSliceEnumName(const char* name) { return name && *name ? name : "unknown"; }

}  // namespace

std::ostream& operator<<(std::ostream& out, const WfsReadSlice& slice) {
    if (slice.isDelta) {
        out << "DeltaBlock  name " << slice.deltaGeneration << "/" << slice.index << " DT "
            << readSliceEnumName(EnumNameWfsDataType(slice.dataType)) << " ST " << *slice.getSliceTypeStr() << " LFID "
            << wcomOrNull(slice.logicalFileId);
    } else {
        out << "Block  blockId " << slice.blockId << " type "
            << readSliceEnumName(EnumNameWfsBackendType(slice.backendType));
    }
    return out << " range " << slice.start << " ~ " << slice.length << " bo " << slice.blockOffset << " loc "
               << wcomOrNull(slice.location);
}
