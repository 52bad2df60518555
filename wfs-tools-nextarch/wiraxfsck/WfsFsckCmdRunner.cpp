/*
 * Turns a command word into a ready command object and prints the tool's usage text. The
 * constructor fills the table of factories, and getCommand then looks a word up and calls its
 * factory, so each lookup yields a new command that shares no state with an earlier one. The help
 * words bypass the table: their command calls back into printHelp on this same runner.
 */
#include "wfs-tools-nextarch/wiraxfsck/WfsFsckCmdRunner.h"

#include "wfs-tools-nextarch/common/WfsCommandOutput.h"
#include "wfs-tools-nextarch/wiraxfsck/WfsClearSnapshotCommand.h"
#include "wfs-tools-nextarch/wiraxfsck/WfsCreateMigFileInfoCommand.h"
#include "wfs-tools-nextarch/wiraxfsck/WfsFixMigFileInfoCommand.h"
#include "wfs-tools-nextarch/wiraxfsck/WfsFixMigStdInfoCommand.h"
#include "wfs-tools-nextarch/wiraxfsck/WfsFixStoragePolicyCommand.h"
#include "wfs-tools-nextarch/wiraxfsck/WfsGetMigFileInfoCommand.h"
#include "wfs-tools-nextarch/wiraxfsck/WfsHelpCommand.h"
#include "wfs-tools-nextarch/wiraxfsck/WfsRestoreBlockCommand.h"
#include "wfs-tools-nextarch/wiraxfsck/WfsRestoreBlocksCommand.h"
#include "wfs-tools-nextarch/wiraxfsck/WfsRestoreFileBlocksCommand.h"

namespace {

// Command needs a default constructor. The lambda captures nothing, so the factory can be copied
// and called at any time, and the shared_ptr it makes converts to the base pointer that Factory
// returns.
template <typename Command>
WfsFsckCmdRunner::Factory factoryOf() {
    return [] { return std::make_shared<Command>(); };
}

}  // namespace

WfsFsckCmdRunner::WfsFsckCmdRunner(int argc, char** argv)
    : WfsCmdRunnerBase(false, argc, argv), commands(std::make_shared<std::unordered_map<std::string, Factory>>()) {
    // The table is allocated in the initializer list, so it exists by the time this fills it.
    initFunctionsMap();
}

void WfsFsckCmdRunner::initFunctionsMap() {
    // try_emplace keeps the first factory registered for a word.
    commands->try_emplace("fixMigFileInfo", factoryOf<WfsFixMigFileInfoCommand>());
    commands->try_emplace("getMigFileInfo", factoryOf<WfsGetMigFileInfoCommand>());
    commands->try_emplace("createMigFileInfo", factoryOf<WfsCreateMigFileInfoCommand>());
    commands->try_emplace("fixMigStdInfo", factoryOf<WfsFixMigStdInfoCommand>());
    commands->try_emplace("fixStoragePolicy", factoryOf<WfsFixStoragePolicyCommand>());
    commands->try_emplace("restoreFileBlocks", factoryOf<WfsRestoreFileBlocksCommand>());
    commands->try_emplace("restoreBlock", factoryOf<WfsRestoreBlockCommand>());
    commands->try_emplace("restoreBlocks", factoryOf<WfsRestoreBlocksCommand>());
    commands->try_emplace("clearSnapshot", factoryOf<WfsClearSnapshotCommand>());
}

void WfsFsckCmdRunner::printHelp() {
    // This text is kept by hand, apart from the table in initFunctionsMap: a new command needs an
    // entry in both, or it works without being listed here.
    for (const char* line : {
             "\twiraxfsck",
             "\t\t[-restoreFileBlocks -tqrUri <path> [-restoreDays <restoreDays>]]",
             "\t\t[-restoreBlock -tqrUri <path> -block <block> [-restoreDays <restoreDays>]]",
             "\t\t[-restoreBlocks -tqrUri <path> [-days <days>] [-restoreDays <restoreDays>]]",
             "\t\t[-clearSnapshot -tqrUri <path> ]",
             "\t\t[-fixStoragePolicy -path <path> -policy <policy> [-restoreDays <restoreDays>] [-recursively]]",
             "\t\t[-getMigFileInfo -path <path>]",
             "\t\t[-createMigFileInfo -path <path> -policy <policy> -state <state>]",
             "\t\t[-fixMigFileInfo -path <path>]",
             "\t\t[-fixMigStdInfo -path <path>]",
             "\tEvery command also takes [--extraConf <key>=<value>]...: one configuration key for this run, "
             "over the file's value (keys that name a credential are refused).",
             "\tConfiguration: wiraxfs.cfg in the directory named by WIRAXSDK_CONF_DIR.",
         }) {
        // A line that cannot be written ends the text: the run fails with the first one.
        if (!WfsCommandOutput::printLine(line)) {
            return;
        }
    }
}

std::shared_ptr<WfsCommandBase> WfsFsckCmdRunner::getCommand(const std::string& name) {
    if (name == "?" || name == "help" || name == "-help") {
        // The lambda holds a plain pointer to this runner, so the help command must not run after
        // the runner is gone. It is matched before the table, so a factory registered under one of
        // these three words would never be reached.
        return std::make_shared<WfsHelpCommand>(-1, [this] { printHelp(); });
    }
    auto it = commands->find(name);
    // An unknown word gives null rather than a status, so the caller has to check before using the
    // result. Case counts: "restoreblock" does not find "restoreBlock".
    if (it == commands->end()) {
        return nullptr;
    }
    auto factory = it->second;
    return factory();
}
