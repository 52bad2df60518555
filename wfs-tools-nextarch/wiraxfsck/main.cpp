#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <memory>

#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-tools-nextarch/common/WfsCmdMain.h"
#include "wfs-tools-nextarch/common/WfsCommandOutput.h"
#include "wfs-tools-nextarch/wiraxfsck/WfsFsckCmdRunner.h"
#include "wirax-base/core/WcomBackgroundServices.h"
#include "wirax-base/core/WcomMaskedStreams.h"
#include "wirax-base/core/WcomWaitNotice.h"

int main(int argc, char** argv) {
    // Before anything is opened: a report meant for a closed standard output never lands in
    // the first file the run opens.
    WfsCommandOutput::holdStandardStreams();
    // Every background service (the metrics dump, the cleaners, the workers) and then the
    // event loops end before main returns, ahead of static teardown; so they do on exit().
    WcomBackgroundServices::Scope services;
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
    // The report is part of the result: one that could not be written whole fails the run.
    return WfsCommandOutput::finish(cmdMain->run(argc, argv));
}
