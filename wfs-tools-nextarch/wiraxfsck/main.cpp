#include <memory>

#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-tools-nextarch/common/WfsCmdMain.h"
#include "wfs-tools-nextarch/wiraxfsck/WfsFsckCmdRunner.h"

int main(int argc, char** argv) {
    // Every store, HTTP client and credential provider kind, found later by type name.
    WfsBuiltinKinds::registerAll();
    auto cmdMain = std::make_shared<WfsCmdMain>(false);
    auto runner = std::make_shared<WfsFsckCmdRunner>(argc, argv);
    cmdMain->addRunner("fsck", runner);
    return cmdMain->run(argc, argv);
}
