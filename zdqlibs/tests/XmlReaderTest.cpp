/*
 * Feeds short XML bodies to vorbek::read_document and compares either the filled record or the
 * text of the thrown xml_error with what is expected. Plain structs stand for the elements, and a
 * descriptor specialisation for each ties element names to members, so it has to be seen before
 * that struct is first read. The tests mostly go through utError, which turns an xml_error into a
 * string, or through utEntryKey, which wraps one fragment in a root and an entry and returns the
 * decoded key. Members of type string_view point into the body that was read, so a test that looks
 * at their characters has to keep the body alive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "zdqlibs/include/vorbek/xml_reader.h"

namespace {

struct TOwner {
    std::string_view ID;
    std::string_view DisplayName;
};

struct TEntry {
    // Null while no Key element has been read, and an empty string for an empty one, so the tests
    // can tell the two apart. The text is owned here with its references decoded, and it stays
    // valid after the body is gone.
    std::shared_ptr<std::string> Key;
    // A view of the raw body text: references are left as written, so "i&amp;" stays six
    // characters long.
    std::string_view Info;
    long Size = 0;
    // Starts as true so that reading "false" leaves a visible change.
    bool Flag = true;
    // Has a value after a start and end tag pair, even with nothing between them, but not after
    // the empty tag <Owner/>.
    std::optional<TOwner> Owner;
};

// Keeps copies of the entries as they are handed over, in document order.
struct TSink {
    using record_type = TEntry;
    std::vector<TEntry> got;
    // The copy shares the Key string through its shared_ptr and keeps Info and Owner as views into
    // the body.
    void accept(TEntry& entry) { got.push_back(entry); }
};

struct TItem {
    std::string_view Prefix;
};

// Holds both ways of taking a repeated element: Contents hands each entry to a sink, while
// CommonPrefixes appends to a vector.
struct TRoot {
    std::shared_ptr<std::string> Name;
    long MaxKeys = 0;
    bool IsTruncated = false;
    TSink Contents;
    std::vector<TItem> CommonPrefixes;
};

}  // namespace

// The specialisations stand outside the unnamed namespace because a template can only be
// specialised in a namespace that encloses it.
template <>
struct zdq::reflection::descriptor<TOwner> {
    static constexpr auto members =
        std::make_tuple(member("ID", &TOwner::ID), member("DisplayName", &TOwner::DisplayName));
};
template <>
struct zdq::reflection::descriptor<TEntry> {
    // The position in this tuple is the index that name_map::find returns, so Owner is 4. Moving a
    // member breaks the static_assert in the first test.
    static constexpr auto members =
        std::make_tuple(member("Key", &TEntry::Key), member("Info", &TEntry::Info), member("Size", &TEntry::Size),
                        member("Flag", &TEntry::Flag), member("Owner", &TEntry::Owner));
};
template <>
struct zdq::reflection::descriptor<TItem> {
    static constexpr auto members = std::make_tuple(member("Prefix", &TItem::Prefix));
};
template <>
struct zdq::reflection::descriptor<TRoot> {
    // The first test relies on this order too: Name is 0, IsTruncated is 2 and CommonPrefixes is
    // 4.
    static constexpr auto members = std::make_tuple(
        member("Name", &TRoot::Name), member("MaxKeys", &TRoot::MaxKeys), member("IsTruncated", &TRoot::IsTruncated),
        member("Contents", &TRoot::Contents), member("CommonPrefixes", &TRoot::CommonPrefixes));
};

namespace {

// The reader's error text for a body, or "" when it reads.
std::string utError(const std::string& body, TRoot& root, std::string_view rootName = "R") {
    // Only xml_error is turned into text. An exception of another type passes through and fails
    // the running test.
    try {
        vorbek::read_document(root, body, rootName);
        return "";
    } catch (const vorbek::xml_error& e) {
        return e.what();
    }
}

std::string utError(const std::string& body) {
    // The record is dropped on return, so this form suits cases where only the error text matters.
    TRoot root;
    return utError(body, root);
}

std::string utEntryKey(const std::string& entryXml) {
    // Record and body both end with this call. The result is a copy of the owned Key string; a
    // view member could not be handed out this way.
    TRoot root;
    const std::string body = "<R><Contents>" + entryXml + "</Contents></R>";
    const std::string error = utError(body, root);
    // The prefix keeps a failed read apart from a key that was read, so one string comparison
    // covers both outcomes.
    if (!error.empty()) return "error: " + error;
    // With no entry, at() throws instead of reading past the vector, and an entry without a Key
    // gives a marker that differs from an empty key.
    return root.Contents.got.at(0).Key ? *root.Contents.got.at(0).Key : "<null>";
}

}  // namespace

TEST(XmlReaderTest, NameTablesAreSortedAndFindExactNamesOnly) {
    using map = zdq::reflection::name_map<TRoot>;
    // The index is the declared position, not the alphabetical one: CommonPrefixes would sort
    // first among the five names, yet it is found at 4.
    EXPECT_EQ(map::find("Name"), 0u);
    EXPECT_EQ(map::find("CommonPrefixes"), 4u);
    EXPECT_EQ(map::find("IsTruncated"), 2u);
    // The near misses are another letter case, a name cut short, a name with a letter added, the
    // empty name and a name with a digit added.
    for (std::string_view miss : {"name", "Nam", "Names", "", "Contents2"}) {
        EXPECT_EQ(map::find(miss), zdq::reflection::npos) << miss;
    }
    // The lookup also has to work at compile time, which this line proves by building.
    static_assert(zdq::reflection::name_map<TEntry>::find("Owner") == 4);
}

TEST(XmlReaderTest, ReadsChildrenInMemberOrderReversedAndInterleavedAlike) {
    // This body also carries a declaration, a comment, a DOCTYPE and a namespace attribute, none
    // of which may change the record.
    const std::string inOrder =
        "<?xml version=\"1.0\"?><!-- c --><!DOCTYPE R><R xmlns=\"u\"><Name>b</Name><MaxKeys>3</MaxKeys>"
        "<IsTruncated>true</IsTruncated><Contents><Key>a</Key><Size>1</Size></Contents>"
        "<Contents><Key>b</Key></Contents><CommonPrefixes><Prefix>p/</Prefix></CommonPrefixes></R>";
    const std::string reversed =
        "<R><CommonPrefixes><Prefix>p/</Prefix></CommonPrefixes><Contents><Size>1</Size><Key>a</Key></Contents>"
        "<Contents><Key>b</Key></Contents><IsTruncated>true</IsTruncated><MaxKeys>3</MaxKeys><Name>b</Name></R>\n";
    for (const std::string& body : {inOrder, reversed}) {
        TRoot root;
        // A failed read has to stop the test here, because the next line dereferences Name.
        ASSERT_EQ(utError(body, root), "") << body;
        EXPECT_EQ(*root.Name, "b");
        EXPECT_EQ(root.MaxKeys, 3);
        EXPECT_TRUE(root.IsTruncated);
        ASSERT_EQ(root.Contents.got.size(), 2u);
        EXPECT_EQ(*root.Contents.got[0].Key, "a");
        EXPECT_EQ(root.Contents.got[0].Size, 1);
        EXPECT_EQ(*root.Contents.got[1].Key, "b");
        ASSERT_EQ(root.CommonPrefixes.size(), 1u);
        EXPECT_EQ(root.CommonPrefixes[0].Prefix, "p/");
    }
}

TEST(XmlReaderTest, EveryOrderOfAnEntrysChildrenGivesTheSameRecord) {
    std::vector<std::string> children = {"<Flag>false</Flag>", "<Info>i&amp;</Info>",
                                         "<Key>k&lt;1</Key>",  "<Owner><ID>o</ID><DisplayName>d</DisplayName></Owner>",
                                         "<Size>42</Size>",    "<Unknown>u</Unknown>"};
    // next_permutation returns false after the last order in sorting sequence, so the walk has to
    // start from the first one to visit them all.
    std::sort(children.begin(), children.end());
    size_t orders = 0;
    do {
        std::string body = "<R><Contents>";
        for (const auto& child : children) body += child;
        // The second entry has only a key, and it shows that the reader finds the next entry
        // whichever child closed the first.
        body += "</Contents><Contents><Key>second</Key></Contents></R>";
        TRoot root;
        ASSERT_EQ(utError(body, root), "") << body;
        ASSERT_EQ(root.Contents.got.size(), 2u) << body;
        const TEntry& e = root.Contents.got[0];
        // The same kind of reference is decoded in Key, "k&lt;1" becoming "k<1", but left alone in
        // Info, which is a view and cannot hold text that differs from the body.
        EXPECT_EQ(*e.Key, "k<1") << body;
        EXPECT_EQ(e.Info, "i&amp;") << body;
        EXPECT_EQ(e.Size, 42) << body;
        EXPECT_FALSE(e.Flag) << body;
        ASSERT_TRUE(e.Owner.has_value()) << body;
        EXPECT_EQ(e.Owner->ID, "o") << body;
        EXPECT_EQ(e.Owner->DisplayName, "d") << body;
        EXPECT_EQ(*root.Contents.got[1].Key, "second") << body;
        ++orders;
    } while (std::next_permutation(children.begin(), children.end()));
    // Six distinct children have 6! = 720 orders. A smaller count would mean that the loop had not
    // started from the sorted order.
    EXPECT_EQ(orders, 720u);
}

TEST(XmlReaderTest, RepeatedEntriesAreAppendedInDocumentOrderWhateverStandsBetweenThem) {
    TRoot root;
    // The records' texts are views into the body: it outlives them.
    const std::string body =
        "<R><Contents><Key>1</Key></Contents><!-- x --><Contents><Key>2</Key></Contents>"
        "<CommonPrefixes><Prefix>a</Prefix></CommonPrefixes><Contents><Key>3</Key></Contents>"
        "<?pi?><CommonPrefixes><Prefix>b</Prefix></CommonPrefixes><Name>n</Name>"
        "<Contents><Key>4</Key></Contents></R>";
    ASSERT_EQ(utError(body, root), "");
    std::vector<std::string> keys;
    for (const auto& e : root.Contents.got) keys.push_back(*e.Key);
    // Entries 1 and 2 are parted by a comment, 2 and 3 by another element, and 3 and 4 by a
    // processing instruction and two elements.
    EXPECT_EQ(keys, (std::vector<std::string>{"1", "2", "3", "4"}));
    ASSERT_EQ(root.CommonPrefixes.size(), 2u);
    EXPECT_EQ(root.CommonPrefixes[1].Prefix, "b");
}

TEST(XmlReaderTest, UnknownElementsAreSkippedWithTheirWholeContent) {
    TRoot root;
    // Extra holds everything that could end the skip too early: a quoted '>', a nested element of
    // the same name, and "</Extra>" inside a section and inside a comment. The body is a temporary
    // that ends with this statement, so only the owned Name and Key are looked at afterwards.
    ASSERT_EQ(utError("<R><Extra a='>'><Extra><Name>inner</Name></Extra><x/><![CDATA[</Extra> ]]]><!-- </Extra> -->"
                      "</Extra><Name>outer</Name><EncodingType>url</EncodingType><Contents><key>lower</key>"
                      "<Other/><Key>k</Key></Contents></R>",
                      root),
              "");
    // The Name inside Extra belongs to the skipped content. If the skip stopped at the inner end
    // tag, the elements after it would be read as children of the root.
    EXPECT_EQ(*root.Name, "outer");
    // Names are case sensitive, so the lowercase key element is skipped as unknown.
    EXPECT_EQ(*root.Contents.got.at(0).Key, "k");
}

TEST(XmlReaderTest, NamesEndAtAnyBlankOrSlashSoEmptyElementTagsAreRecognised) {
    TRoot root;
    // Blanks may follow the name in a start tag and in an end tag, here a newline and a tab. Each
    // empty tag is followed by a closing tag or a sibling, so taking it for a start tag would
    // upset the rest of the body.
    ASSERT_EQ(utError("<R><Name\n attr=\"1\">tabbed</Name\t><Contents/><Contents><Key/><Owner/></Contents>"
                      "<CommonPrefixes/></R>",
                      root),
              "");
    EXPECT_EQ(*root.Name, "tabbed");
    ASSERT_EQ(root.Contents.got.size(), 2u);
    // <Contents/> still hands over an entry, one whose members keep their defaults.
    EXPECT_FALSE(root.Contents.got[0].Key);
    ASSERT_TRUE(root.Contents.got[1].Key);
    EXPECT_EQ(*root.Contents.got[1].Key, "");  // an empty element gives an empty, present text
    EXPECT_FALSE(root.Contents.got[1].Owner.has_value());
    ASSERT_EQ(root.CommonPrefixes.size(), 1u);
    // Only the length of the view is asked for, since the body it was read from has already ended.
    EXPECT_TRUE(root.CommonPrefixes[0].Prefix.empty());
    // An empty tag counts as empty text, which is neither a number nor a truth value.
    EXPECT_EQ(utError("<R><MaxKeys/></R>"), "Failed to parse number");
    EXPECT_EQ(utError("<R><IsTruncated /></R>"), "Expected true or false");
}

TEST(XmlReaderTest, SharedTextIsExactWithReferencesDecodedOnce) {
    struct Case {
        std::string xml, text;
    };
    // Decoding makes one pass: "&amp;lt;" gives "&lt;" and not "<". Unknown, unfinished or
    // uppercase names such as "&foo;", "&lt" and "&AMP;" stay as written. Numeric references
    // become UTF-8: 233 is E9 in hex and is written as the two bytes C3 A9, while 1F600 takes
    // four.
    for (const Case& c : std::vector<Case>{
             {"<Key>photos/2024/a.jpg</Key>", "photos/2024/a.jpg"},
             {"<Key a=\"1\">v</Key>", "v"},
             {"<Key> a b </Key>", " a b "},  // a key's blanks are part of the key
             {"<Key></Key>", ""},
             {"<Key>a&lt;b&gt;c&amp;d&apos;e&quot;f</Key>", "a<b>c&d'e\"f"},
             {"<Key>&amp;lt;</Key>", "&lt;"},
             {"<Key>&#65;&#x42;&#x6a;&#x4A;</Key>", "ABjJ"},
             {"<Key>&#233;</Key>", "\xC3\xA9"},
             {"<Key>&#x1F600;</Key>", "\xF0\x9F\x98\x80"},
             {"<Key>&foo;&lt&quote;&AMP;AT&T&</Key>", "&foo;&lt&quote;&AMP;AT&T&"},
             {"<Key a='x>y'>v</Key>", "v"},
             {"<Key>\xE6\x97\xA5</Key>", "\xE6\x97\xA5"},
         }) {
        EXPECT_EQ(utEntryKey(c.xml), c.text) << c.xml;
    }
}

// Texts are scanned several bytes at a time: a reference or a NUL is found wherever it
// stands in the text, and bytes past the text's end never count as part of it.
TEST(XmlReaderTest, ReferencesAndNulsAreFoundAtEveryOffsetOfATextAndNotBeyondIt) {
    // Offsets 0 to 19 cross the 8 and 16 byte marks, and tails of 0, 1, 7 and 9 bytes let the text
    // end just before or after such a mark.
    for (size_t before = 0; before < 20; ++before) {
        for (size_t after : {0u, 1u, 7u, 9u}) {
            const std::string a(before, 'a'), b(after, 'b');
            EXPECT_EQ(utEntryKey("<Key>" + a + "&amp;" + b + "</Key>"), a + "&" + b) << before << " " << after;
            EXPECT_EQ(utEntryKey("<Key>" + a + "&#x41;" + b + "</Key>"), a + "A" + b) << before << " " << after;
            // The NUL comes from a counted string because a plain literal would end at it. In a
            // key it is refused with the same text as a bad reference.
            EXPECT_EQ(utEntryKey("<Key>" + a + std::string(1, '\0') + b + "</Key>"),
                      "error: Invalid character reference")
                << before << " " << after;
            // A NUL between elements is a blank there, and an '&' after the end tag belongs to
            // no text of the key, however close to its end they stand.
            EXPECT_EQ(utEntryKey("<Key>" + a + "</Key>" + std::string(1, '\0') + "<Info>&</Info>"), a) << before;
            // "&#0" would be an error inside a key. Info is not decoded, so it passes there, and
            // the key scan must not reach it.
            EXPECT_EQ(utEntryKey("<Key>" + a + "</Key><Info>&#0</Info>"), a) << before;
        }
    }
}

namespace {

// Two member names alike in length and in their first, middle and last letters, and a third
// name that differs from them only elsewhere.
struct TLookalikes {
    // Both names have five letters, with A first, c in the middle and d last. They differ only in
    // the second and fourth letters.
    std::string_view Aqcrd;
    std::string_view Azcqd;
    long Other = 0;
};

}  // namespace

template <>
struct zdq::reflection::descriptor<TLookalikes> {
    static constexpr auto members =
        std::make_tuple(member("Aqcrd", &TLookalikes::Aqcrd), member("Azcqd", &TLookalikes::Azcqd),
                        member("Other", &TLookalikes::Other));
};

TEST(XmlReaderTest, MemberNamesAreMatchedExactlyEvenWhenTheirHashesMeet) {
    // Names alike where the lookup looks first: the one member named, never its lookalike.
    TEntry entry;
    // Kez, Sixe and Oxner are each one letter away from a member. They come before the real
    // elements, and Oxner has no real counterpart here, so a false match would leave Owner set.
    vorbek::read_document(entry, "<E><Kez>x</Kez><Sixe>9</Sixe><Oxner><ID>1</ID></Oxner><Key>k</Key><Size>2</Size></E>",
                          "E");
    EXPECT_EQ(*entry.Key, "k");
    EXPECT_EQ(entry.Size, 2);
    EXPECT_FALSE(entry.Owner.has_value());
    // Members whose names no hash separates are still told apart.
    TLookalikes both;
    // Axcyd shares the length and the three compared letters with both members but names neither,
    // so its text must not land in either one.
    vorbek::read_document(both, "<L><Azcqd>z</Azcqd><Axcyd>no</Axcyd><Other>5</Other><Aqcrd>q</Aqcrd></L>", "L");
    EXPECT_EQ(both.Aqcrd, "q");
    EXPECT_EQ(both.Azcqd, "z");
    EXPECT_EQ(both.Other, 5);
}

TEST(XmlReaderTest, CharacterReferencesToNulSurrogatesOrBeyondUnicodeAreRefused) {
    struct Case {
        std::string xml, error;
    };
    // The values cover zero, both ends of the surrogate range (D800 and 57343, which is DFFF) and
    // the first value past Unicode. 4294967361 is 2^32 + 65, which would come out as "A" if the
    // sum wrapped at 32 bits. Digits end at the first character that is not one, and a semicolon
    // has to stand there, hence the other error for "&#65x;", "&#1a;" and the uppercase X. The
    // explicit length 14 keeps the bytes after the NUL in the string.
    for (const Case& c : std::vector<Case>{
             {"<Key>&#0;</Key>", "Invalid character reference"},
             {"<Key>&#;</Key>", "Invalid character reference"},
             {"<Key>&#x;</Key>", "Invalid character reference"},
             {"<Key>&#xD800;</Key>", "Invalid character reference"},
             {"<Key>&#57343;</Key>", "Invalid character reference"},
             {"<Key>&#x110000;</Key>", "Invalid character reference"},
             {"<Key>&#4294967361;</Key>", "Invalid character reference"},
             {"<Key>&#xFFFFFFFF41;</Key>", "Invalid character reference"},
             {std::string("<Key>a\0b</Key>", 14), "Invalid character reference"},
             {"<Key>&#65</Key>", "Unexpected end of buffer. Expected:"},
             {"<Key>&#65x;</Key>", "Expected these: ;"},
             {"<Key>&#X41;</Key>", "Expected these: ;"},
             {"<Key>&#1a;</Key>", "Expected these: ;"},
         }) {
        EXPECT_EQ(utEntryKey(c.xml), "error: " + c.error) << c.xml;
    }
}

TEST(XmlReaderTest, ScalarKindsReadTheirTextsAndRefuseTheRest) {
    struct Case {
        std::string xml;
        long size;
        std::string error;
    };
    // Blanks around a number are allowed, but a plus sign, a fraction or trailing letters are not.
    // Both limits of a 64-bit signed value are read and one step beyond each is refused.
    // 18446744073709551616 is 2^64, which would wrap to 0 if overflow went unnoticed.
    for (const Case& c : std::vector<Case>{
             {"<Size>1024</Size>", 1024, ""},
             {"<Size> 1024 </Size>", 1024, ""},
             {"<Size>12\n</Size>", 12, ""},
             {"<Size>007</Size>", 7, ""},
             {"<Size>-0</Size>", 0, ""},
             {"<Size>-9223372036854775808</Size>", INT64_MIN, ""},
             {"<Size>9223372036854775807</Size>", INT64_MAX, ""},
             {"<Size>9223372036854775808</Size>", 0, "Failed to parse number"},
             {"<Size>-9223372036854775809</Size>", 0, "Failed to parse number"},
             {"<Size>18446744073709551616</Size>", 0, "Failed to parse number"},
             {"<Size>+1</Size>", 0, "Failed to parse number"},
             {"<Size>-</Size>", 0, "Failed to parse number"},
             {"<Size>12a</Size>", 0, "Failed to parse number"},
             {"<Size>1.5</Size>", 0, "Failed to parse number"},
             {"<Size></Size>", 0, "Failed to parse number"},
             {"<Size>   </Size>", 0, "Failed to parse number"},
         }) {
        TRoot root;
        const std::string error = utError("<R><Contents>" + c.xml + "</Contents></R>", root);
        EXPECT_EQ(error, c.error) << c.xml;
        // After a refused number there may be no entry to look at, so the size given in those rows
        // is not used.
        if (c.error.empty()) {
            EXPECT_EQ(root.Contents.got.at(0).Size, c.size) << c.xml;
        }
    }
    // Blanks around the word and other letter cases are accepted.
    for (const auto& [text, value] : std::vector<std::pair<std::string, bool>>{
             {"true", true}, {" false ", false}, {"TRUE", true}, {"False", false}}) {
        TRoot root;
        ASSERT_EQ(utError("<R><IsTruncated>" + text + "</IsTruncated></R>", root), "") << text;
        EXPECT_EQ(root.IsTruncated, value) << text;
    }
    // Digits do not stand for truth values, and the whole text has to match: "truee" fails
    // although it begins with "true".
    for (const char* text : {"1", "0", "", "yes", "truee"}) {
        EXPECT_EQ(utError(std::string("<R><IsTruncated>") + text + "</IsTruncated></R>"), "Expected true or false");
    }
}

TEST(XmlReaderTest, OwnerRecordsAreReadInAnyOrderAndReplacedByALaterOwner) {
    TRoot root;
    // The records' texts are views into the body: it outlives them.
    const std::string body =
        "<R><Contents><Owner><DisplayName>d</DisplayName><!--c--><ID>i</ID></Owner></Contents>"
        "<Contents><Owner><ID>1</ID><ID>2</ID><x>y</x></Owner><Owner><ID>3</ID></Owner></Contents>"
        "<Contents><Owner></Owner></Contents></R>";
    ASSERT_EQ(utError(body, root), "");
    ASSERT_EQ(root.Contents.got.size(), 3u);
    EXPECT_EQ(root.Contents.got[0].Owner->ID, "i");
    EXPECT_EQ(root.Contents.got[0].Owner->DisplayName, "d");
    // The later Owner element wins over the earlier one, so the ID is 3 and not 1 or 2.
    EXPECT_EQ(root.Contents.got[1].Owner->ID, "3");
    EXPECT_TRUE(root.Contents.got[1].Owner->DisplayName.empty());
    // A tag pair with nothing inside gives an owner with empty texts, unlike <Owner/>, which
    // leaves the optional without a value.
    ASSERT_TRUE(root.Contents.got[2].Owner.has_value());
    EXPECT_TRUE(root.Contents.got[2].Owner->ID.empty());
}

TEST(XmlReaderTest, MalformedBodiesFailWithTheirTexts) {
    struct Case {
        std::string body, error;
    };
    // A wrong end tag is reported with the name of the element still open, as in "unclosed tag: R"
    // for "</S>". "</Rx>" begins with the right name, so there the missing '>' is reported
    // instead. The text of Name runs to the next '<', which has to begin its own end tag, so a
    // child element or a section inside it also counts as unclosed. Text directly under the root
    // or an owner is refused, and after the root no second element or text may follow.
    for (const Case& c : std::vector<Case>{
             {"", "Expected > or space"},
             {"  \n ", "Unexpected end of buffer. Expected:"},
             {"<?xml version='1.0'?>", "Expected > or space"},
             {"junk<R/>", "Expected these: <"},
             {"<R", "Expected > or space"},
             {"<R>", "Unexpected end of buffer. Expected:"},
             {"<R><Name>x</Name>", "Unexpected end of buffer. Expected:"},
             {"<R>text</R>", "Expected these: <"},
             {"<R><Name>x</Name>text</R>", "Expected these: <"},
             {"<R></S>", "unclosed tag: R"},
             {"<R></Rx>", "Expected these: >"},
             {"<R><Name>x</Nam></R>", "unclosed tag: Name"},
             {"<R><Name>x</Name2></R>", "Expected these: >"},
             {"<R><Name>x<b/></Name></R>", "unclosed tag: Name"},
             {"<R><Name><![CDATA[x]]></Name></R>", "unclosed tag: Name"},
             {"<R><Name>x", "Expected: <"},
             {"<R><Name a=\"x", "Expected: >"},
             {"<R><Contents><Key>k</Key></Contents>", "Unexpected end of buffer. Expected:"},
             {"<R><Contents><Key>k</Key></Other></R>", "unclosed tag: Contents"},
             {"<R><Contents><Owner><ID>i</ID></Own></Contents></R>", "unclosed tag: Owner"},
             {"<R><Contents><Owner>t<ID>i</ID></Owner></Contents></R>", "Expected these: <"},
             {"<R><Extra><a></Extra>", "unclosed tag: Extra"},
             {"<R><!-- x", "Expected: >"},
             {"<R><![CDATA[ x ]]", "Expected: ]"},
             {"<R><", "Expected > or space"},
             {"<R>< Name>x</Name></R>", "Expected element name"},
             {"<R/>trailing", "Unexpected content after the root element"},
             {"<R></R><R></R>", "Unexpected content after the root element"},
             {"<Error><Code>NoSuchBucket</Code></Error>", "Unexpected root element: Error"},
         }) {
        EXPECT_EQ(utError(c.body), c.error) << c.body;
    }
}

TEST(XmlReaderTest, PrologCommentsSectionsAndAByteOrderMarkArePassedOver) {
    TRoot root;
    // "<!---->" is the shortest comment, with nothing between its marks, and the single ']' in
    // "a]b" must not end the section. A section between elements is passed over, although plain
    // text in the same place is refused.
    ASSERT_EQ(utError("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!---->\n<R>\n  <![CDATA[a]b]]>\n"
                      "  <?pi x?><Name>n</Name>\n</R>\n<!-- after -->\n",
                      root),
              "");
    EXPECT_EQ(*root.Name, "n");
    TRoot any;
    // This root is named Listing, which the helper's default root name would refuse as unexpected.
    EXPECT_EQ(utError("<Listing><Name>x</Name></Listing>", any, ""), "");
    EXPECT_EQ(*any.Name, "x");
}

namespace {

// Value sinks: every occurrence is handed over; the sink may refuse one by throwing.
struct TSeenFlags {
    using value_type = bool;
    std::vector<bool> got;
    void accept(bool& flag) {
        // The check comes before the push, so a second flag is refused while the first stays
        // stored. The exception leaves through read_document and reaches its caller as an ordinary
        // xml_error.
        if (!got.empty()) throw vorbek::xml_error("flag given twice");
        got.push_back(flag);
    }
};
struct TSeenNumbers {
    using value_type = long;
    std::vector<long> got;
    void accept(long& number) { got.push_back(number); }
};
struct TSinkRoot {
    TSeenFlags Flag;
    TSeenNumbers Number;
};

}  // namespace

template <>
struct zdq::reflection::descriptor<TSinkRoot> {
    // Sinks are listed just like plain members. Their value_type tells which kind of text to read,
    // bool for Flag and long for Number.
    static constexpr auto members =
        std::make_tuple(member("Flag", &TSinkRoot::Flag), member("Number", &TSinkRoot::Number));
};

TEST(XmlReaderTest, ValueSinksTakeEveryOccurrenceReadAsTheirKindAndMayRefuseOne) {
    TSinkRoot root;
    // The flag stands between the numbers to show that each sink gets its own values in document
    // order.
    vorbek::read_document(root, "<R><Number>1</Number><Flag> TRUE </Flag><Number>-2</Number><Number>3</Number></R>",
                          "R");
    EXPECT_EQ(root.Flag.got, (std::vector<bool>{true}));
    EXPECT_EQ(root.Number.got, (std::vector<long>{1, -2, 3}));
    struct Case {
        const char* body;
        const char* error;
    };
    // Only the first row is refused by a sink. In the others the text cannot be converted, so
    // there is no value to hand over.
    for (const Case& c : std::vector<Case>{{"<R><Flag>true</Flag><Flag>true</Flag></R>", "flag given twice"},
                                           {"<R><Flag>yes</Flag></R>", "Expected true or false"},
                                           {"<R><Number>1x</Number></R>", "Failed to parse number"},
                                           {"<R><Number/></R>", "Failed to parse number"}}) {
        TSinkRoot other;
        try {
            vorbek::read_document(other, c.body, "R");
            // Reached only if nothing was thrown. It records a failure but lets the remaining rows
            // run.
            ADD_FAILURE() << c.body << " was read";
        } catch (const vorbek::xml_error& e) {
            EXPECT_STREQ(e.what(), c.error) << c.body;
        }
    }
}

TEST(XmlReaderTest, SkippedElementsMayNestOnlyBoundedlyDeep) {
    // Builds depth open elements inside Extra. Each has a quoted "<b>" that must not count as a
    // tag, and an empty <b/> that closes at once and so adds no lasting level.
    auto nested = [](size_t depth) {
        std::string text = "<R><Extra>";
        for (size_t i = 0; i < depth; ++i) text += "<a x='<b>'><b/>";
        for (size_t i = 0; i < depth; ++i) text += "</a>";
        return text + "</Extra><Name>n</Name></R>";
    };
    TRoot root;
    // Extra is itself one level, so kMaxSkipDepth - 1 elements inside it reach the limit exactly,
    // and reading goes on to the Name that follows.
    ASSERT_EQ(utError(nested(vorbek::kMaxSkipDepth - 1), root), "");
    EXPECT_EQ(*root.Name, "n");
    // One more level passes the limit.
    EXPECT_EQ(utError(nested(vorbek::kMaxSkipDepth)), "Elements nested too deep");
    // A depth far beyond the limit has to end in the same error, not in exhausted stack space.
    EXPECT_EQ(utError(nested(100000)), "Elements nested too deep");
}
