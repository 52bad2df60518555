/*
 * Runs the action it was built with and reports OK, since the action returns nothing to judge by.
 */
#include "wfs-tools-nextarch/wiraxfsck/WfsHelpCommand.h"

#include <utility>

WfsHelpCommand::WfsHelpCommand(int32_t expectedArgCount, std::function<void()> helpAction)
    : WfsCommandBase(expectedArgCount), helpAction(std::move(helpAction)) {}

std::shared_ptr<WfsCommandBase::WordList> WfsHelpCommand::getOptions() { return makeWordList({}); }

std::shared_ptr<WfsCommandBase::WordList> WfsHelpCommand::getParams() { return makeWordList({}); }

std::shared_ptr<WfsStatus> WfsHelpCommand::doRun() {
    // Calling an empty std::function would throw std::bad_function_call.
    if (helpAction) {
        helpAction();
    }
    return WfsStatus::OK();
}
