#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"

#include <mutex>

#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/http/WfsHttpClient.h"
#include "wfs-client-nextarch/core/io/WfsDeltaFileOutputStreamImpl.h"
#include "wfs-client-nextarch/core/io/WfsFileOutputStream.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-store/core/WdoBuiltinKinds.h"

void WfsBuiltinKinds::registerAll() {
    static std::once_flag once;
    std::call_once(once, [] {
        WdcBuiltinKinds::registerAll();
        WdoBuiltinKinds::addHttpClient("WfsHttpClient", &WfsHttpClient::identify, &WfsHttpClient::create);
        WdoBuiltinKinds::addStore(WfsStoreSystem::kStoreType, &WfsStoreSystem::identify, &WfsStoreSystem::create);
        WfsFileOutputStream::setDeltaImplFactory(&newWfsDeltaFileOutputStream);
    });
}
