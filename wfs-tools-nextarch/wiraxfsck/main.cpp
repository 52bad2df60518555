#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <memory>

#include "coroutine/coro_io/io_context_pool.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-tools-nextarch/common/WfsCmdMain.h"
#include "wfs-tools-nextarch/wiraxfsck/WfsFsckCmdRunner.h"
#include "wirax-base/core/WcomMaskedStreams.h"
#include "wirax-base/core/WcomWaitNotice.h"

int main(int argc, char** argv) {
    // The event loops end before main returns, ahead of static teardown.
    coro_io::process_pools_scope pools;
    // What the program prints carries no secret it holds, whichever line quotes one.
    WcomMaskedStreams::install();
    // Standard output carries the result lines and the one error line only: a log line
    // written before a command has started its file log goes to standard error.
    spdlog::set_default_logger(spdlog::stderr_color_mt("wiraxfsck-start"));
    // A command that waits for a credential source or a service says so at once.
    WcomWaitNotice::enableStandardError(true);
    // Every store, HTTP client and credential provider kind, found later by type name.
    WfsBuiltinKinds::registerAll();
    auto cmdMain = std::make_shared<WfsCmdMain>(false);
    auto runner = std::make_shared<WfsFsckCmdRunner>(argc, argv);
    cmdMain->addRunner("fsck", runner);
    return cmdMain->run(argc, argv);
}
