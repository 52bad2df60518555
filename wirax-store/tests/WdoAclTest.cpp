/*
 * Checks how access control entries, lists of them and file permission modes convert between text
 * and integers, and how a status object collects them. Most tests are tables: one set of rows goes
 * from text to an entry and is compared through expectAclEntry, another goes from an entry back to
 * text, and a round trip joins the two. Failure takes two forms. Entry and list parsers return
 * null, while the single-word parsers return a status and leave their output argument alone. Each
 * test builds its own objects, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "wirax-store/core/WdoAclEntry.h"
#include "wirax-store/core/WdoAclStatus.h"
#include "wirax-store/core/WdoFilePermission.h"

namespace {

// The parsers take shared strings. Absent text must be passed as nullptr directly, never through
// this helper, because building a std::string from a null pointer is undefined.
std::shared_ptr<std::string> aclText(const char* text) { return std::make_shared<std::string>(text); }

// Types are 0 user, 1 group, 2 mask and 3 other. Permission adds up 4 for read, 2 for write and 1
// for execute, with -1 when the text gave none. Scope is 1 for entries with the "default:" prefix
// and 0 otherwise.
struct AclExpectedEntry {
    int32_t type;
    const char* name;  // null: no name
    int32_t permission;
    int32_t scope;
};

void expectAclEntry(const std::shared_ptr<WdoAclEntry>& entry, const AclExpectedEntry& expected) {
    // Fatal, so that a null entry ends the helper before the lines below dereference it.
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->getType(), expected.type);
    // A missing name must be a null pointer, not an empty string, as in "group::r-x".
    if (expected.name) {
        ASSERT_TRUE(entry->getName());
        EXPECT_EQ(*entry->getName(), expected.name);
    } else {
        EXPECT_FALSE(entry->getName());
    }
    EXPECT_EQ(entry->getPermission(), expected.permission);
    EXPECT_EQ(entry->getScope(), expected.scope);
}

TEST(WdoAclEntryTest, ParsesOneEntry) {
    struct Case {
        const char* text;
        bool includePermission;
        bool valid;
        AclExpectedEntry expected;
    };
    // Type words and permission letters ignore case while names keep theirs, and spaces around
    // each field are dropped. The "default" prefix is stricter: "Default:" is refused. With
    // permissions included the field is required. Without them a permission is an error, but a
    // bare trailing colon is accepted.
    const Case cases[] = {
        {"user:alice:rwx", true, true, {0, "alice", 7, 0}},
        {"default:group::r-x", true, true, {1, nullptr, 5, 1}},
        {" user : alice : rw- ", true, true, {0, "alice", 6, 0}},
        {"USER:Alice:RWX", true, true, {0, "Alice", 7, 0}},
        {"mask::r--", true, true, {2, nullptr, 4, 0}},
        {"other::---", true, true, {3, nullptr, 0, 0}},
        {"user:alice", false, true, {0, "alice", -1, 0}},
        {"user:alice:", false, true, {0, "alice", -1, 0}},
        {"user", false, true, {0, nullptr, -1, 0}},
        {"default:user", false, true, {0, nullptr, -1, 1}},
        {"Default:user:alice:rwx", true, false, {}},
        {"user:alice", true, false, {}},
        {"user:alice:rwx", false, false, {}},
        {"user:alice:", true, false, {}},
        {"user:alice:rwx:extra", true, false, {}},
        {"user:alice:rwz", true, false, {}},
        {"bogus:alice:rwx", true, false, {}},
        {"default", false, false, {}},
        {"", false, false, {}},
        {":", false, false, {}},
        {"user", true, false, {}},
    };
    for (const auto& c : cases) {
        // The flag is part of the trace because several texts, such as "user:alice", appear twice
        // with opposite outcomes.
        SCOPED_TRACE(std::string(c.text) + (c.includePermission ? " with permission" : " without permission"));
        auto entry = WdoAclEntry::parseAclEntry(aclText(c.text), c.includePermission);
        if (c.valid) {
            expectAclEntry(entry, c.expected);
        } else {
            EXPECT_FALSE(entry);
        }
    }
    EXPECT_FALSE(WdoAclEntry::parseAclEntry(nullptr, false));
}

TEST(WdoAclEntryTest, PrintsEntriesAndSpecs) {
    struct Case {
        WdoAclEntry entry;
        const char* text;
    };
    // Printing never fails. An empty name prints like a null one, a permission of -1 leaves its
    // field blank, type 9 becomes UNKNOWN and permission 8 falls back to "---". Types print in
    // upper case, but the "default:" prefix stays in lower case.
    const Case cases[] = {
        {WdoAclEntry(0, aclText("alice"), 7, 0), "USER:alice:rwx"},
        {WdoAclEntry(1, nullptr, 5, 1), "default:GROUP::r-x"},
        {WdoAclEntry(1, aclText(""), 5, 0), "GROUP::r-x"},
        {WdoAclEntry(0, aclText("bob"), -1, 0), "USER:bob:"},
        {WdoAclEntry(), "::"},
        {WdoAclEntry(9, nullptr, 8, 0), "UNKNOWN::---"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(*c.entry.toStringStable(), c.text);
        EXPECT_EQ(*c.entry.toString(), c.text);
    }
}

TEST(WdoAclEntryTest, ParsesSpecsAllOrNothing) {
    // The empty piece between the two commas is skipped, so two entries result, not three, and the
    // list does not fail.
    auto entries = WdoAclEntry::parseAclSpec(aclText("user:a:rwx,,group::r--"), true);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    expectAclEntry((*entries)[0], {0, "a", 7, 0});
    expectAclEntry((*entries)[1], {1, nullptr, 4, 0});
    EXPECT_EQ(*WdoAclEntry::aclSpecToString(entries), "USER:a:rwx,GROUP::r--");

    // One bad entry rejects the whole list, so a caller never gets only the entries that came
    // before it.
    EXPECT_FALSE(WdoAclEntry::parseAclSpec(aclText("user:a:rwx,bogus"), true));
    // A list with nothing in it is valid and gives an empty, non-null result. Callers can tell it
    // from a parse failure, which is null.
    for (const char* empty : {"", " , ,", ","}) {
        SCOPED_TRACE(empty);
        auto none = WdoAclEntry::parseAclSpec(aclText(empty), true);
        ASSERT_TRUE(none);
        EXPECT_TRUE(none->empty());
    }
    EXPECT_EQ(*WdoAclEntry::aclSpecToString(std::make_shared<WdoAclEntry::EntryList>()), "");
    EXPECT_EQ(*WdoAclEntry::aclSpecToString(nullptr), "");
}

TEST(WdoAclEntryTest, SpecsSurviveARoundTrip) {
    // Written exactly as the printer writes, with upper-case types. A spec starting with "user:"
    // would come back as "USER:" and not match.
    const char* specs[] = {"USER:alice:rwx,default:GROUP::r-x,MASK::rw-,OTHER::---",
                           "default:USER:bob:-wx,default:OTHER::--x"};
    for (const char* spec : specs) {
        SCOPED_TRACE(spec);
        auto entries = WdoAclEntry::parseAclSpec(aclText(spec), true);
        ASSERT_TRUE(entries);
        EXPECT_EQ(*WdoAclEntry::aclSpecToString(entries), spec);
    }
}

TEST(WdoAclEntryTest, NamesAndSymbolsOfTheIntegers) {
    const char* names[] = {"NONE", "EXECUTE", "WRITE", "WRITE_EXECUTE", "READ", "READ_EXECUTE", "READ_WRITE", "ALL"};
    const char* symbols[] = {"---", "--x", "-w-", "-wx", "r--", "r-x", "rw-", "rwx"};
    // The action value is the index into both tables and also the bit mask. For example, 5 is read
    // 4 plus execute 1, giving "READ_EXECUTE" and "r-x".
    for (int action = 0; action < 8; ++action) {
        SCOPED_TRACE(action);
        EXPECT_EQ(*WdoAclEntry::fsActionToString(action), names[action]);
        EXPECT_EQ(*WdoAclEntry::getSymbolFromAction(action), symbols[action]);
        int32_t parsed = -1;
        EXPECT_TRUE(WdoAclEntry::getFsAction(aclText(names[action]), parsed)->isOk());
        EXPECT_EQ(parsed, action);
        // Reset between the two parsers, so the second cannot pass on the value left by the first.
        parsed = -1;
        EXPECT_TRUE(WdoAclEntry::getActionFromSymbol(aclText(symbols[action]), parsed)->isOk());
        EXPECT_EQ(parsed, action);
    }
    EXPECT_EQ(*WdoAclEntry::fsActionToString(8), "UNKNOWN");
    EXPECT_EQ(*WdoAclEntry::fsActionToString(-1), "UNKNOWN");
    // An invalid action gives the same symbol as action 0. Only fsActionToString, with "UNKNOWN",
    // tells the two apart.
    EXPECT_EQ(*WdoAclEntry::getSymbolFromAction(-1), "---");
    EXPECT_EQ(*WdoAclEntry::aclEntryTypeToString(4), "UNKNOWN");
    EXPECT_EQ(*WdoAclEntry::aclEntryTypeToString(2), "MASK");
}

TEST(WdoAclEntryTest, WordParsersRefuseWithTheirMessage) {
    struct Case {
        const char* parser;
        const char* text;  // null: absent text
        bool ok;
        int32_t value;
        const char* message;
    };
    // The parsers do not accept each other's words: "rw-" is a symbol but not an action name. Null
    // text is refused like any unknown word, and the message then ends after its fixed part.
    const Case cases[] = {
        {"action", "read_write", true, 6, nullptr},
        {"action", "rw-", false, 99, "invalid permission rw-"},
        {"action", nullptr, false, 99, "invalid permission "},
        {"symbol", "RW-", true, 6, nullptr},
        {"symbol", "rw", false, 99, "invalid action rw"},
        {"type", "Other", true, 3, nullptr},
        {"type", "users", false, 99, "invalid action users"},
        {"type", nullptr, false, 99, "invalid action "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.parser) + " " + (c.text ? c.text : "<null>"));
        // 99 is not a value any parser returns, so finding it after a refusal shows the output was
        // left untouched.
        int32_t value = 99;
        const auto text = c.text ? aclText(c.text) : nullptr;
        std::shared_ptr<WdoStatus> status;
        // Compared as std::string because == on two character pointers would compare addresses.
        if (std::string(c.parser) == "action") {
            status = WdoAclEntry::getFsAction(text, value);
        } else if (std::string(c.parser) == "symbol") {
            status = WdoAclEntry::getActionFromSymbol(text, value);
        } else {
            status = WdoAclEntry::parseAclEntryTypeFromString(text, value);
        }
        ASSERT_TRUE(status);
        EXPECT_EQ(value, c.value);
        if (c.ok) {
            EXPECT_EQ(status->code, 0);
            EXPECT_FALSE(status->message);
        } else {
            EXPECT_EQ(status->code, 4120);
            EXPECT_EQ(status->toString(), c.message);
        }
    }
}

TEST(WdoFilePermissionTest, ModeShortAndSymbolicForm) {
    struct Case {
        int16_t mode;
        int32_t user, group, other;
        bool sticky;
        const char* symbol;
    };
    // Modes are octal. The sticky bit 01000 takes over the last character: 't' when others may
    // execute, as in 01755, and 'T' when they may not, as in 01754.
    const Case cases[] = {
        {01755, 7, 5, 5, true, "rwxr-xr-t"}, {01777, 7, 7, 7, true, "rwxrwxrwt"}, {01770, 7, 7, 0, true, "rwxrwx--T"},
        {01754, 7, 5, 4, true, "rwxr-xr-T"}, {0755, 7, 5, 5, false, "rwxr-xr-x"}, {0, 0, 0, 0, false, "---------"},
        {0640, 6, 4, 0, false, "rw-r-----"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        WdoFilePermission permission(c.mode);
        EXPECT_EQ(permission.getUserAction(), c.user);
        EXPECT_EQ(permission.getGroupAction(), c.group);
        EXPECT_EQ(permission.getOtherAction(), c.other);
        EXPECT_EQ(permission.getStickyBit(), c.sticky);
        EXPECT_EQ(permission.toShort(), c.mode);
        EXPECT_EQ(*permission.getSymbol(), c.symbol);
        EXPECT_EQ(permission.toExtendedShort(), permission.toShort());
        EXPECT_FALSE(permission.getAclBit());

        // Bits above the sticky bit are not part of the base permission.
        WdoFilePermission extended(static_cast<int16_t>(c.mode | 010000));
        EXPECT_EQ(extended.toShort(), c.mode);
    }
    WdoFilePermission permission;
    // Gives 01000 + 0600 + 040 + 1 = 01641. Others have execute only, so their "--x" is shown as
    // "--t".
    permission.set(6, 4, 1, true);
    EXPECT_EQ(permission.toShort(), 01641);
    EXPECT_EQ(*permission.getSymbol(), "rw-r----t");
    EXPECT_EQ(*permission.getSymbolFromAction(9), "---");
}

TEST(WdoAclStatusTest, DefaultsAndAddingEntries) {
    WdoAclStatus status;
    EXPECT_FALSE(status.getOwner());
    EXPECT_FALSE(status.getGroup());
    EXPECT_FALSE(status.getPermission());
    EXPECT_FALSE(status.isStickyBit());
    // Owner, group and permission start as null, but the entry list exists from the start, so it
    // can be read without a null check.
    ASSERT_TRUE(status.getEntries());
    EXPECT_TRUE(status.getEntries()->empty());

    auto first = WdoAclEntry::parseAclSpec(aclText("user:a:rwx"), true);
    auto second = WdoAclEntry::parseAclSpec(aclText("group::r--,other::---"), true);
    status.addEntries(first);
    // Adding a null list changes nothing, and entries keep the order in which they were added.
    status.addEntries(nullptr);
    status.addEntries(second);
    EXPECT_EQ(*WdoAclEntry::aclSpecToString(status.getEntries()), "USER:a:rwx,GROUP::r--,OTHER::---");

    auto entries = std::make_shared<WdoAclEntry::EntryList>();
    auto permission = std::make_shared<WdoFilePermission>(0750);
    // The sticky flag is an argument of its own and is not taken from the permission: 0750 has no
    // sticky bit, yet the status reports one.
    WdoAclStatus full(aclText("o"), aclText("g"), true, entries, permission);
    EXPECT_EQ(*full.getOwner(), "o");
    // Compares pointers: the status holds the very list it was given, so later changes to that
    // list are visible through it.
    EXPECT_EQ(full.getEntries(), entries);
    EXPECT_EQ(full.getPermission(), permission);
    EXPECT_TRUE(full.isStickyBit());
}

}  // namespace
