/*
 * The tests check how WfsCmdMain picks a runner and turns the result into an exit code and printed
 * text, and how WfsFsckCmdRunner turns a word into a command. For the first part, runMain()
 * registers NamedRunner objects, which print their name as help and know no command, and captures
 * what run() prints. Runners are registered before run() is called, and both receive the same
 * Argv, which has to outlive them. The second part asks the real runner for commands directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "wfs-tools-nextarch/common/WfsCmdMain.h"
#include "wfs-tools-nextarch/wiraxfsck/WfsFsckCmdRunner.h"

namespace {

// Builds an argv that outlives the call, as main() would hand it over.
class Argv {
public:
    // The pointers are taken only once words_ is complete, because a growing vector could move its
    // strings and leave them dangling. The closing null matches argv[argc] and is not counted by
    // argc(). A copy of an Argv would still point into the strings of the original.
    Argv(std::initializer_list<std::string> words) : words_(words) {
        for (auto& w : words_) {
            pointers_.push_back(w.data());
        }
        pointers_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words_.size()); }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

class NamedRunner : public WfsCmdRunnerBase {
public:
    NamedRunner(std::string name, bool multi, int argc, char** argv)
        : WfsCmdRunnerBase(multi, argc, argv), name_(std::move(name)) {}
    void printHelp() override { std::cout << "help of " << name_ << "\n"; }
    // Null for every word makes each command word unknown, which is how MultiRunnerMode reaches
    // the "command name not found" message.
    std::shared_ptr<WfsCommandBase> getCommand(const std::string&) override { return nullptr; }

private:
    std::string name_;
};

struct Outcome {
    int exit;
    std::string out;
};

// setup runs before the capture starts, so the outcome holds only what run() prints. The exit code
// is stored first because GetCapturedStdout() ends the capture.
template <typename Setup>
Outcome runMain(bool multi, Argv& args, Setup setup) {
    WfsCmdMain cmdMain(multi);
    setup(cmdMain);
    ::testing::internal::CaptureStdout();
    const int rc = cmdMain.run(args.argc(), args.argv());
    return {rc, ::testing::internal::GetCapturedStdout()};
}

TEST(WfsCmdMainTest, BinaryNameIsTheLastPathComponent) {
    EXPECT_EQ(WfsCmdMain::getBinaryName("/opt/x/bin/wiraxfsck"), "wiraxfsck");
    EXPECT_EQ(WfsCmdMain::getBinaryName("wiraxfsck"), "wiraxfsck");
    // Nothing follows the last slash, so the name is empty and not "dir".
    EXPECT_EQ(WfsCmdMain::getBinaryName("dir/"), "");
}

TEST(WfsCmdMainTest, NoArgumentsIsASyntaxError) {
    WfsCmdMain cmdMain(false);
    ::testing::internal::CaptureStdout();
    // argv is null here, so run() has to check argc before it reads any word.
    EXPECT_EQ(cmdMain.run(0, nullptr), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Syntax ERROR: argument number is 0\n");
}

TEST(WfsCmdMainTest, FirstRegistrationOfANameWins) {
    Argv args{"tool"};
    auto outcome = runMain(false, args, [&](WfsCmdMain& m) {
        m.addRunner("fsck", std::make_shared<NamedRunner>("first", false, args.argc(), args.argv()));
        m.addRunner("fsck", std::make_shared<NamedRunner>("second", false, args.argc(), args.argv()));
    });
    EXPECT_EQ(outcome.exit, 0);
    // Without a command word the usage is printed, followed by the runner's help. "help of second"
    // is absent, so the second registration neither replaced the first nor was added beside it.
    EXPECT_EQ(outcome.out, "\ttool\n\t\t[-help]\n\t\t[-version]\nhelp of first\n");
}

TEST(WfsCmdMainTest, MultiRunnerMode) {
    struct Case {
        std::initializer_list<std::string> words;
        int exit;
        std::string out;
    };
    const std::string allHelp = "\ttool\n\t\t[-help]\n\t\t[-version]\nhelp of fsck\n";
    // The word after the program name selects the runner. "fsck" alone prints that runner's help
    // and succeeds, while the unknown "other" prints the whole usage and exits with 1. In the
    // third case the runner is found but its getCommand() returns null; the message then names the
    // word without its dash, "nothing" for "-nothing".
    const Case cases[] = {
        {{"tool", "fsck"}, 0, "help of fsck\n"},
        {{"tool", "other"}, 1, allHelp},
        {{"tool", "fsck", "-nothing"},
         1,
         "ERROR: code=30004, message=Invalid argument: command name not found: nothing\n"},
    };
    for (const auto& c : cases) {
        Argv args(c.words);
        auto outcome = runMain(true, args, [&](WfsCmdMain& m) {
            m.addRunner("fsck", std::make_shared<NamedRunner>("fsck", true, args.argc(), args.argv()));
        });
        EXPECT_EQ(outcome.exit, c.exit);
        EXPECT_EQ(outcome.out, c.out);
    }
}

TEST(WfsFsckCmdRunnerTest, TableHoldsTheNineCommandsWithTheirArguments) {
    // params are words that take a value, flags are words that stand alone. Both are compared in
    // order, so reordering a command's list fails the test.
    struct Row {
        const char* word;
        std::vector<std::string> params;
        std::vector<std::string> flags;
    };
    const Row rows[] = {
        {"fixMigFileInfo", {"-path"}, {}},
        {"getMigFileInfo", {"-path"}, {}},
        {"createMigFileInfo", {"-path", "-policy", "-state"}, {}},
        {"fixMigStdInfo", {"-path"}, {}},
        {"fixStoragePolicy", {"-path", "-policy", "-restoreDays"}, {"-recursively"}},
        {"restoreFileBlocks", {"-tqrUri", "-restoreDays"}, {}},
        {"restoreBlock", {"-tqrUri", "-block", "-restoreDays"}, {}},
        {"restoreBlocks", {"-tqrUri", "-days", "-restoreDays"}, {}},
        {"clearSnapshot", {"-tqrUri"}, {}},
    };
    auto flatten = [](const std::shared_ptr<WfsCommandBase::WordList>& list) {
        std::vector<std::string> out;
        for (const auto& w : *list) {
            out.push_back(*w);
        }
        return out;
    };
    Argv args{"wiraxfsck"};
    WfsFsckCmdRunner runner(args.argc(), args.argv());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.word);
        auto command = runner.getCommand(row.word);
        ASSERT_TRUE(command);
        // The first command is still held while the second is made, so different addresses prove
        // two objects.
        EXPECT_NE(command, runner.getCommand(row.word)) << "every call makes a fresh command";
        EXPECT_EQ(flatten(command->getParams()), row.params);
        EXPECT_EQ(flatten(command->getOptions()), row.flags);
    }
    // The lookup respects case and expects the name without a leading dash: of these spellings
    // only "restoreBlock" would match.
    EXPECT_FALSE(runner.getCommand("restoreblock"));
    EXPECT_FALSE(runner.getCommand("-restoreBlock"));
}

TEST(WfsFsckCmdRunnerTest, HelpWordsMakeAHelpCommandThatAcceptsAnyWords) {
    Argv args{"wiraxfsck"};
    WfsFsckCmdRunner runner(args.argc(), args.argv());
    // Unlike a command name, the help word is accepted both with and without its dash.
    for (const char* word : {"?", "help", "-help"}) {
        SCOPED_TRACE(word);
        auto command = runner.getCommand(word);
        ASSERT_TRUE(command);
        auto words = std::make_shared<WfsCommandBase::WordList>();
        words->push_back(std::make_shared<std::string>("anything"));
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(command->run(words)->ok());
        const auto out = ::testing::internal::GetCapturedStdout();
        // The program name, the nine commands, --extraConf and where the configuration is.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 12);
        // A reverse search starting at position 0 can match only at the front, so this checks that
        // the program name is the first line.
        EXPECT_EQ(out.rfind("\twiraxfsck\n", 0), 0u);
    }
}

}  // namespace
