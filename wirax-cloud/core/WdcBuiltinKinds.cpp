#include "wirax-cloud/core/WdcBuiltinKinds.h"

#include <mutex>

#include "wirax-cloud/ccapi/common/WdcStoreSystem.h"
#include "wirax-cloud/core/io/WdcObjectReaders.h"
#include "wirax-cloud/core/object/WdcObjectHttpClient.h"
#include "wirax-store/core/WdoBuiltinKinds.h"

void WdcBuiltinKinds::registerAll() {
    static std::once_flag once;
    std::call_once(once, [] {
        WdoBuiltinKinds::registerAll();
        // One line per kind of this library.
        WdoBuiltinKinds::addHttpClient("WdcObjectHttpClient", &WdcObjectHttpClient::identify,
                                       &WdcObjectHttpClient::create);
        WdoBuiltinKinds::addStore(WdcStoreSystem::kStoreType, &WdcStoreSystem::identify, &WdcStoreSystem::create);
        wdcRegisterObjectReaders();
    });
}
