/*
 * Checks how CXMLParserFile loads the XML structure section of a mapping file in the versions 1.0
 * to 1.4, and what its lookups then return. One description exists in two forms, as bytes laid out
 * by hand and as qfbuild text; the Sections fixture writes either form to a temporary file and
 * loads it. Describe turns the loaded object into text, so that whole descriptions compare as
 * strings. Later tests use the same bytes, or small variations of them, for lookups, refused input
 * and the limit set by the section's leading word.
 */
#include "mapper/docs/xml_parser_file.h"

#include "mapper/runtime/quor.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/quor/xml_description.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

using mapper::docs::CXMLParserFile;
using mapper::values::QuorInputFile;

namespace {

// Section bytes laid out by hand, primitive by primitive, for a mapping file
// of version 1.6 (wide strings as a length byte and UTF-16LE units).
struct Bytes {
    std::string b;
    // Adds the bytes without any length, as the section markers need. Like the other writers it
    // returns the object, so that a record can be written as one chain in file order.
    Bytes& raw(const std::string& s) {
        b += s;
        return *this;
    }
    // Keeps the low 8 bits, so a length byte above 255 would wrap without notice. Strings written
    // with a length byte must stay within 255 units.
    Bytes& u8(int v) {
        b += char(uint8_t(v));
        return *this;
    }
    // Low byte first: 0x4000 is stored as 00 40.
    Bytes& u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    // Low half first, which makes the whole number little-endian: 0xC0000003 becomes 03 00 00 C0.
    Bytes& i32(uint32_t v) { return u16(int(v & 0xFFFF)).u16(int(v >> 16)); }
    // 16-bit length and the bytes.
    Bytes& sstr(const std::string& s) { return u16(int(s.size())).raw(s); }
    // The mapping file's narrow form: a length byte and the bytes.
    Bytes& nstr(const std::string& s) { return u8(int(s.size())).raw(s); }
    // The mapping file's wide form: a length byte and UTF-16LE units.
    Bytes& wstr(const std::u16string& s) {
        // The length counts UTF-16 units, not bytes, so "N" is stored as 01 4E 00.
        u8(int(s.size()));
        for (char16_t c : s)
            u16(c);
        return *this;
    }
};

// Widens char by char, which is right for ASCII text alone. Tests that need other characters write
// u"" literals instead.
std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// One description in every section version: "order" with two attributes and
// three children (a line, an optional repeating address group, optional
// text), "line" (kind 1, double: the byte 0x81 in version 1.0), the group
// "addr#Grp" whose children are the first and second line, a record without
// a name, and a second "order" with a new id.
std::string HandFixture(int minor) {
    // The layout grows by version: header values, required flags and defaults come with 1.2, wide
    // strings with 1.3 and child names with 1.4. The comparisons with QfbuildForm hold only while
    // both functions use the same limits.
    const bool header = minor >= 2, defaults = minor >= 2, wide = minor >= 3, named = minor >= 4;
    Bytes s;
    // Used for the header's first two texts, the namespace names and the defaults, which change
    // from narrow to wide at 1.3. Target names, attribute names, prefixes and the third header
    // text stay in the 16-bit narrow form in every version.
    auto text = [&](const std::string& t) {
        if (wide)
            s.wstr(Wide(t));
        else
            s.sstr(t);
    };
    s.raw("XMLPCF").u16(1).u16(minor);
    if (header) {
        s.i32(7);
        text("first header");
        text("second header");
        s.sstr("third");
    }
    s.raw("DOCUMENTS").u16(2).sstr("order").sstr("invoice");
    s.raw("NAMESPACE").u16(2).sstr("p");
    text("urn:p");
    s.sstr("q");
    text("N");
    s.raw("DETAILS");

    // Version 1.0 packs both values into one byte, with the type in the top 2 bits. Kind 1 with
    // type 2 gives 0x81, and kind 4 with type 0 gives 0x04. The packed form has room for types 0
    // to 3 and kinds 0 to 63.
    auto kindAndType = [&](int kind, int type) {
        if (minor == 0)
            s.u8(type << 6 | kind);
        else
            s.u8(kind).u8(type);
    };
    // A reference holds the target id in its low 24 bits. Above them, 0x01000000 marks the second
    // occurrence, 0x40000000 an optional child and 0x80000000 a repeating one. 0xC0000003 is
    // therefore target 3, optional and repeating.
    auto child = [&](uint32_t reference, const std::string& name) {
        s.i32(reference);
        if (named) s.nstr(name);
    };
    // order
    s.i32(1).sstr("order");
    kindAndType(0, 0);
    // The flag byte 0x01 stands for parseContent and is followed by the attribute count. The count
    // must match the attributes written below, because the loader has no other mark for where they
    // end.
    s.u8(0x01).u16(2);
    s.sstr("p:code").u8(1);
    if (defaults) {
        s.u8(1);
        text("7");
    }
    s.sstr("note").u8(0);
    if (defaults) {
        s.u8(0);
        text("");
    }
    s.u16(3);
    child(0x00000002, "line");
    // The stored name differs from the target's own name "addr#Grp" on purpose: it shows whether a
    // child's name came from the reference or from the target.
    child(0xC0000003, "addr#Grp1");
    child(0x40FFFFFF, "#text");
    // line
    s.i32(2).sstr("line");
    kindAndType(1, 2);
    s.u8(0x04).u16(0).u16(0);
    // addr#Grp: a choice group of the first and second line
    s.i32(3).sstr("addr#Grp");
    kindAndType(4, 0);
    // The flag 0x02 marks a group. The two counts follow, no attributes and two children, both of
    // which refer to target 2.
    s.u8(0x02).u16(0).u16(2);
    child(0x00000002, "line");
    child(0x01000002, "line#2");
    // a record without a name
    s.i32(9).sstr("");
    // a second "order"
    s.i32(4).sstr("order");
    // In version 1.0 type 3 with kind 0 packs to 0xC0, which uses both of the top bits.
    kindAndType(0, 3);
    s.u8(0x00).u16(0).u16(0);
    return s.b;
}

// The same description in qfbuild's text form.
std::string QfbuildForm(int minor) {
    // Follows the version limits of HandFixture, since the two results must load to equal
    // descriptions.
    const bool defaults = minor >= 2, named = minor >= 4;
    std::string t = "(xmlpcf (version 1 " + std::to_string(minor) + ")\n";
    if (minor >= 2) t += "  (header 7 \"first header\" \"second header\" \"third\")\n";
    t += "  (documents \"order\" \"invoice\")\n"
         "  (namespaces (ns \"p\" \"urn:p\") (ns \"q\" \"N\"))\n";
    // Adds the quoted name from 1.4 on, where the section has a place for it.
    auto child = [&](const char* ref, const char* name) {
        return std::string("(child ") + ref + (named ? std::string(" \"") + name + "\"" : "") + ")";
    };
    // Parts left out stand for zero or none. The second "order" gives just its type, yet must
    // match the hand-made record with kind 0, no flags and no counts.
    t += "  (target 1 \"order\" (kind 0) (type 0) (flags parseContent)\n"
         "    (attr \"p:code\" 1" +
         std::string(defaults ? " required (default \"7\")" : "") +
         ")\n"
         "    (attr \"note\" 0)\n    " +
         child("0x00000002", "line") + child("0xC0000003", "addr#Grp1") +
         child("0x40FFFFFF", "#text") +
         ")\n"
         "  (target 2 \"line\" (kind 1) (type 2) (flags parseOnCreate))\n"
         "  (target 3 \"addr#Grp\" (kind 4) (flags isGroup) " +
         child("0x00000002", "line") + child("0x01000002", "line#2") +
         ")\n"
         "  (target 9 \"\")\n"
         "  (target 4 \"order\" (type 3)))";
    return t;
}

std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}

// Replaces each unit outside ASCII by "?", so two different texts could look equal in a
// description. The shared fixture holds ASCII only; wide defaults are compared directly in their
// own test.
std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// Everything a description holds, one line per fact.
std::string Describe(const CXMLParserFile& f) {
    std::string out = "version " + std::to_string(f.GetMajorVersion()) + "." +
                      std::to_string(f.GetMinorVersion()) + "\nheader " +
                      std::to_string(f.GetDocumentTypeCode()) + " [" +
                      Narrow(f.GetFirstHeaderText()) + "] [" + Narrow(f.GetSecondHeaderText()) +
                      "] [" + f.GetThirdHeaderText() + "]\ndocuments";
    for (const auto& d : f.GetDocumentNames())
        out += " " + d;
    out += "\nnamespaces";
    for (const auto& ns : f.GetNamespaces())
        out += " " + ns.prefix + "=" + Narrow(ns.name);
    out += "\n";
    for (const auto& t : f.GetAllTargets()) {
        // The class of a target depends on the section version: 1.4 gives the new kind, while 1.0
        // to 1.3 give SOldTarget, which takes child names from the targets.
        const bool old = dynamic_cast<const CXMLParserFile::SOldTarget*>(t.get()) != nullptr;
        // The four flag digits are parseContent, isGroup, parseOnCreate and typedVariant. "named"
        // and "ided" appear when the lookup returns this very object, so the second "order" is
        // "ided" but not "named".
        out += std::string(old ? "old " : "new ") + t->name + " id " + Hex(uint32_t(t->id)) +
               " kind " + std::to_string(t->kind) + " type " + std::to_string(t->dataType) +
               " flags " + std::to_string(t->parseContent) + std::to_string(t->isGroup) +
               std::to_string(t->parseOnCreate) + std::to_string(t->typedVariant) + " text " +
               std::to_string(t->HasTextChild()) +
               (f.FindTargetByName(t->name) == t.get() ? " named" : "") +
               (f.FindTargetById(t->id) == t.get() ? " ided" : "") + "\n";
        // The attributes come out sorted by name, so "note" precedes "p:code" although the section
        // stores them the other way round.
        for (const auto& [name, a] : t->attributes)
            out += "  attr " + name + " " + std::to_string(a.dataType) + " " +
                   std::to_string(a.required) + " [" + Narrow(a.defaultValue) + "]\n";
        for (int32_t i = 0; i < t->GetChildCount(); ++i) {
            // Left unset because GetChildName fills it in, even for an index out of range.
            bool group;
            const std::string name = t->GetChildName(i, group);
            out += "  child " + Hex(t->children[size_t(i)]) + " " + name + (group ? " group" : "") +
                   (t->IsChildOptional(i) ? " optional" : "") +
                   (t->IsChildRepeating(i) ? " repeating" : "") + "\n";
        }
    }
    return out;
}

class Sections : public ::testing::Test {
protected:
    testsupport::common::TempDir dir{"xml-structure"};
    // Numbers the files of both loaders, so several loads in one test do not overwrite each other.
    int files = 0;

    // Loads `section` placed behind its leading word (`length`, or its size),
    // with `tail` after it in the file.
    std::unique_ptr<CXMLParserFile> LoadBytes(const std::string& section, int64_t length = -2,
                                              const std::string& tail = "",
                                              int64_t* stoppedAt = nullptr) {
        const std::string path = dir / ("section" + std::to_string(files++) + ".bin");
        Bytes b;
        // The default of -2 means "use the real size". It cannot be -1, which LoadFromStream takes
        // as a request for the whole stream.
        b.i32(uint32_t(length == -2 ? int64_t(section.size()) : length));
        testsupport::common::WriteWholeFile(path, b.b + section + tail);
        QuorInputFile in(std::u16string(path.begin(), path.end()));
        int32_t word;
        // Reading the word also moves the stream to the first byte of the section, where a load
        // with a given length begins.
        EXPECT_TRUE(in.readInt(word));
        auto f = std::make_unique<CXMLParserFile>();
        const bool ok = f->LoadFromStream(&in, word);
        // Recorded for failed loads too. The position counts from the start of the file and so
        // includes the 4 bytes of the leading word.
        if (stoppedAt) *stoppedAt = in.tell();
        // A refused section comes back as null, which lets callers test the pointer alone.
        return ok ? std::move(f) : nullptr;
    }

    // Assembles a mapping file whose input section is `form` and loads the
    // section as the mapper finds it.
    std::unique_ptr<CXMLParserFile> LoadQfbuild(const std::string& form) {
        return testsupport::quor::LoadXmlDescription(
            dir / ("program" + std::to_string(files++) + ".qf"), "InputPCF", form);
    }
};

} // namespace

TEST_F(Sections, HandFixturesAndQfbuildLoadTheSameTargets) {
    for (int minor = 0; minor <= 4; ++minor) {
        SCOPED_TRACE("version 1." + std::to_string(minor));
        auto hand = LoadBytes(HandFixture(minor));
        auto built = LoadQfbuild(QfbuildForm(minor));
        ASSERT_TRUE(hand);
        ASSERT_TRUE(built);
        EXPECT_EQ(Describe(*hand), Describe(*built));
    }
}

TEST_F(Sections, VersionsDifferOnlyWhereTheFormatDoes) {
    // The last target is not in the bytes: the loader makes "#PCDATA" because "order" refers to
    // 0xFFFFFF. The nameless record with id 9 must not show up at all.
    const std::string newest = "version 1.4\n"
                               "header 7 [first header] [second header] [third]\n"
                               "documents order invoice\n"
                               "namespaces p=urn:p q=N\n"
                               "new order id 1 kind 0 type 0 flags 1000 text 1 named ided\n"
                               "  attr note 0 0 []\n"
                               "  attr p:code 1 1 [7]\n"
                               "  child 2 line\n"
                               "  child C0000003 addr#Grp1 group optional repeating\n"
                               "  child 40FFFFFF #text optional\n"
                               "new line id 2 kind 1 type 2 flags 0010 text 0 named ided\n"
                               "new addr#Grp id 3 kind 4 type 0 flags 0100 text 0 named ided\n"
                               "  child 2 line\n"
                               "  child 1000002 line#2\n"
                               "new order id 4 kind 0 type 3 flags 0000 text 0 ided\n"
                               "new #PCDATA id FFFFFF kind 1 type 0 flags 0000 text 0 named ided\n";
    auto v4 = LoadBytes(HandFixture(4));
    ASSERT_TRUE(v4);
    EXPECT_EQ(Describe(*v4), newest);

    // Older sections: no child names (the names come from the targets), no
    // header values, required flags or defaults before 1.2. Minor 2 stores
    // short strings and minor 3 wide ones; both read as the same text.
    const std::string old = "version 1.%\n"
                            "header %\n"
                            "documents order invoice\n"
                            "namespaces p=urn:p q=N\n"
                            "old order id 1 kind 0 type 0 flags 1000 text 1 named ided\n"
                            "  attr note 0 0 []\n"
                            "  attr p:code 1 %\n"
                            "  child 2 line\n"
                            "  child C0000003 addr#Grp group optional repeating\n"
                            "  child 40FFFFFF #PCDATA optional\n"
                            "old line id 2 kind 1 type 2 flags 0010 text 0 named ided\n"
                            "old addr#Grp id 3 kind 4 type 0 flags 0100 text 0 named ided\n"
                            "  child 2 line\n"
                            "  child 1000002 line\n"
                            "old order id 4 kind 0 type 3 flags 0000 text 0 ided\n"
                            "old #PCDATA id FFFFFF kind 1 type 0 flags 0000 text 0 named ided\n";
    // Holds the three pieces that differ between the old versions, in the order of the "%" places
    // in the text above.
    struct Case {
        int minor;
        const char* header;
        const char* codeAttribute;
    };
    const Case cases[] = {
        {0, "0 [] [] []", "0 []"},
        {1, "0 [] [] []", "0 []"},
        {2, "7 [first header] [second header] [third]", "1 [7]"},
        {3, "7 [first header] [second header] [third]", "1 [7]"},
    };
    for (const Case& c : cases) {
        std::string expected = old;
        // Each call replaces the first "%" still left, so the three calls must follow the order of
        // the places in the text. None of the inserted values contains a "%" itself.
        expected.replace(expected.find('%'), 1, std::to_string(c.minor));
        expected.replace(expected.find('%'), 1, c.header);
        expected.replace(expected.find('%'), 1, c.codeAttribute);
        auto f = LoadBytes(HandFixture(c.minor));
        ASSERT_TRUE(f) << c.minor;
        EXPECT_EQ(Describe(*f), expected) << c.minor;
    }
}

TEST_F(Sections, OneByteKindAndTypeAtVersionOneZero) {
    // 0x81: kind 1 in the low 6 bits, data type 2 in the top 2.
    auto f = LoadBytes(HandFixture(0));
    ASSERT_TRUE(f);
    const auto* line = f->FindTargetByName("line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->kind, 1);
    EXPECT_EQ(line->dataType, 2);
    // The 11 bytes are the id (4), the name length (2), "line" (4) and the packed byte (1). The
    // size is given because the literal contains zeros that would otherwise end the string.
    EXPECT_EQ(HandFixture(0).find(std::string("\x02\x00\x00\x00\x04\x00line\x81", 11)) !=
                  std::string::npos,
              true);
}

TEST_F(Sections, MinorTwoWidensShortStringsAndMinorThreeStoresWideOnes) {
    // A default with a Windows-1252 byte, and one with a character beyond it.
    Bytes two;
    two.raw("XMLPCF").u16(1).u16(2).i32(0).sstr("").sstr("").sstr("");
    two.raw("DOCUMENTS").u16(0).raw("NAMESPACE").u16(0).raw("DETAILS");
    // One record "e" with a single attribute "a" and no children. In Windows-1252 the byte E9 is é
    // and 80 is the euro sign, so the widening has to go through that code page: copying 80
    // unchanged would give U+0080.
    two.i32(1).sstr("e").u8(0).u8(0).u8(0).u16(1).sstr("a").u8(0).u8(0).sstr("caf\xe9 \x80").u16(0);
    Bytes three;
    three.raw("XMLPCF").u16(1).u16(3).i32(0).wstr(u"").wstr(u"").sstr("");
    three.raw("DOCUMENTS").u16(0).raw("NAMESPACE").u16(0).raw("DETAILS");
    three.i32(1)
        .sstr("e")
        .u8(0)
        .u8(0)
        .u8(0)
        .u16(1)
        .sstr("a")
        .u8(0)
        .u8(0)
        .wstr(u"caf\u00e9 \u20ac\u4e2d")
        .u16(0);
    // Holds a reference to the bytes, which works because both builders live until the end of the
    // test.
    struct Case {
        const std::string& bytes;
        std::u16string expected;
    };
    const Case cases[] = {{two.b, u"caf\u00e9 \u20ac"}, {three.b, u"caf\u00e9 \u20ac\u4e2d"}};
    for (const Case& c : cases) {
        auto f = LoadBytes(c.bytes);
        ASSERT_TRUE(f);
        int32_t type;
        bool required;
        std::u16string value;
        ASSERT_TRUE(f->FindTargetByName("e")->FindAttribute("a", type, required, value));
        EXPECT_EQ(value, c.expected);
    }
}

TEST_F(Sections, LookupsByNameIdAndChild) {
    // Versions 1.3 and 1.4 produce the two target classes, and both must give the same answers
    // here.
    for (int minor : {3, 4}) {
        SCOPED_TRACE(minor);
        auto f = LoadBytes(HandFixture(minor));
        ASSERT_TRUE(f);
        auto* order = f->FindTargetByName("order");
        ASSERT_NE(order, nullptr);
        EXPECT_EQ(order->id, 1); // the first of the two
        // The second "order" is hidden from the lookup by name and can be reached by its id.
        EXPECT_EQ(f->FindTargetById(4)->name, "order");
        EXPECT_EQ(f->FindTargetById(9), nullptr); // the record without a name
        EXPECT_EQ(f->FindTargetByName(""), nullptr);

        // The text target exists, and "#PCDATA" finds the text child.
        auto* text = f->FindTargetByName("#PCDATA");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->id, 0xFFFFFF);
        EXPECT_EQ(f->FindTargetById(0xFFFFFF), text);
        // Starts at a value that no lookup returns, so a call that failed to set the index would
        // be noticed.
        int32_t index = 99;
        // Works in 1.4 although the reference stores the name "#text": the text child is found
        // under either class by "#PCDATA".
        EXPECT_EQ(order->FindChild("#PCDATA", index), text);
        EXPECT_EQ(index, 2);
        EXPECT_TRUE(order->HasTextChild());

        EXPECT_EQ(order->FindChild("line", index), f->FindTargetByName("line"));
        EXPECT_EQ(index, 0);
        EXPECT_EQ(order->FindChild("nothing", index), nullptr);
        EXPECT_EQ(index, -1);
        EXPECT_TRUE(order->IsChildGroup(1));
        EXPECT_FALSE(order->IsChildGroup(0));

        // Past either end.
        for (int32_t bad : {-1, 3, 1000}) {
            // Set to true first, so the check below proves that a bad index clears it.
            bool group = true;
            EXPECT_EQ(order->GetChildName(bad, group), "");
            EXPECT_FALSE(group);
            EXPECT_EQ(order->GetChildTarget(bad), nullptr);
            EXPECT_FALSE(order->IsChildRepeating(bad));
            EXPECT_FALSE(order->IsChildOptional(bad));
            EXPECT_FALSE(order->IsChildGroup(bad));
        }

        int32_t type = -1;
        bool required = false;
        std::u16string value;
        EXPECT_TRUE(order->FindAttribute("p:code", type, required, value));
        EXPECT_EQ(type, 1);
        EXPECT_TRUE(required);
        EXPECT_EQ(value, u"7");
        EXPECT_FALSE(order->FindAttribute("", type, required, value));
        // The prefix is part of the attribute's name, so "code" does not find "p:code".
        EXPECT_FALSE(order->FindAttribute("code", type, required, value));
        EXPECT_FALSE(f->FindTargetByName("line")->FindAttribute("x", type, required, value));
    }
}

TEST_F(Sections, OldTargetsFindOccurrencesByKey) {
    // Version 1.3 is the newest that still builds SOldTarget, whose references carry no names.
    // Steps must be turned into keys here.
    auto f = LoadBytes(HandFixture(3));
    ASSERT_TRUE(f);
    auto* group = f->FindTargetByName("addr#Grp");
    ASSERT_NE(dynamic_cast<CXMLParserFile::SOldTarget*>(group), nullptr);
    auto* line = f->FindTargetByName("line");
    struct Case {
        const char* step;
        int32_t index;
    };
    // item#2 is the key id + 0x1000000; item and item#1 are the id itself.
    const Case cases[] = {{"line", 0},    {"line#1", 0},  {"line#2", 1},
                          {"line#3", -1}, {"line#x", -1}, {"nosuch#2", -1}};
    for (const Case& c : cases) {
        int32_t index = 99;
        auto* found = group->FindChild(c.step, index);
        EXPECT_EQ(index, c.index) << c.step;
        EXPECT_EQ(found, c.index >= 0 ? line : nullptr) << c.step;
    }
    int32_t index;
    auto* order = f->FindTargetByName("order");
    EXPECT_EQ(order->FindChild("#text", index), f->FindTargetByName("#PCDATA"));
    EXPECT_EQ(index, 2);
    // The stored reference is 0xC0000003 while the key is 3, so the optional and repeating bits
    // must be left out of the comparison.
    EXPECT_EQ(order->FindChild("addr#Grp", index), group);
    EXPECT_EQ(index, 1);

    struct Decode {
        const char* name;
        const char* target;
        int32_t occurrence;
    };
    // The text splits at the last "#", and only if digits follow: "a#b#10" gives "a#b" and the
    // zero-based occurrence 9. "a#Grp2" and "item#" stay whole, which keeps group names intact.
    const Decode decodes[] = {{"#PCDATA", "#PCDATA", 0}, {"#text", "#PCDATA", 0},
                              {"item", "item", 0},       {"item#", "item#", 0},
                              {"a#Grp2", "a#Grp2", 0},   {"item#2", "item", 1},
                              {"item#1", "item", 0},     {"a#b#10", "a#b", 9}};
    for (const Decode& d : decodes) {
        std::string target;
        int32_t occurrence;
        CXMLParserFile::SOldTarget::DecodeChildName(d.name, target, occurrence);
        EXPECT_EQ(target, d.target) << d.name;
        EXPECT_EQ(occurrence, d.occurrence) << d.name;
    }
}

TEST_F(Sections, RefusesBadMarkersAndStreams) {
    CXMLParserFile f;
    EXPECT_FALSE(f.LoadFromStream(nullptr, 10));
    std::string fixture = HandFixture(4);
    for (const char* marker : {"XMLPCF", "DOCUMENTS", "NAMESPACE", "DETAILS"}) {
        std::string bad = fixture;
        // Damages one letter of one marker at a time and leaves all lengths as they were, so the
        // marker check alone must refuse the section.
        bad[bad.find(marker)] = 'Z';
        EXPECT_FALSE(LoadBytes(bad)) << marker;
    }
    // A record cut short by the section's end.
    EXPECT_FALSE(LoadBytes(fixture.substr(0, fixture.size() - 3)));
    // A section that ends right after its markers holds no targets.
    auto empty = LoadBytes(fixture.substr(0, fixture.find("DETAILS") + 7));
    // No text target appears either, since no child refers to one.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->GetAllTargets().empty());
}

TEST_F(Sections, CountsRunningPastTheLeadingWordStopTheLoad) {
    // Each section is followed by plenty of bytes in the file, so only the
    // leading word can stop the reading.
    const std::string tail(70000, '\x01');
    // Its last record takes 18 bytes and the nameless one before it 6. Cutting off 20 therefore
    // ends the section right after the id 9, before the length of the empty name.
    const std::string full = HandFixture(4);
    // Covers everything up to the document list, so each case can break off at its own count.
    Bytes head;
    head.raw("XMLPCF").u16(1).u16(4).i32(0).wstr(u"").wstr(u"").sstr("");
    struct Case {
        const char* what;
        std::string section;
    };
    // An empty header, then a record "e" (id 1, kind 0, type 0, no flags)
    // up to its attribute count.
    const std::string details =
        Bytes{head.b}.raw("DOCUMENTS").u16(0).raw("NAMESPACE").u16(0).raw("DETAILS").b;
    // Copies the bytes into a new builder, so the cases extend the same start without changing it.
    const std::string record = Bytes{details}.i32(1).sstr("e").u8(0).u8(0).u8(0).b;
    // Each count or length asks for more than its section holds, while the 70000 bytes behind it
    // could satisfy many of them. A loader that watched just the end of the file would read on
    // into those bytes.
    const std::vector<Case> cases = {
        {"document count", head.b + "DOCUMENTS" + std::string("\xFF\xFF", 2)},
        {"namespace count",
         head.b + "DOCUMENTS" + std::string("\x00\x00", 2) + "NAMESPACE" + "\xFF\xFF"},
        {"attribute count", Bytes{record}.u16(0xFFFF).b},
        {"child count", Bytes{record}.u16(0).u16(0xFFFF).b},
        {"name length", Bytes{details}.i32(1).u16(0x4000).b},
        {"child name length", Bytes{record}.u16(0).u16(1).i32(2).u8(200).b},
        {"cut in a record", full.substr(0, full.size() - 20)},
    };
    for (const Case& c : cases) {
        int64_t stoppedAt = 0;
        EXPECT_FALSE(LoadBytes(c.section, -2, tail, &stoppedAt)) << c.what;
        // The 4 is the leading word. A refusal alone would not be enough: the reader must also
        // stay within the section.
        EXPECT_LE(stoppedAt, int64_t(4 + c.section.size())) << c.what;
    }
    // The whole fixture with a leading word of only part of it.
    int64_t stoppedAt = 0;
    // The word leaves 8 of the last record's 18 bytes, so the section ends inside the name
    // "order", after "or". The real remaining bytes follow in the file and must not be used.
    EXPECT_FALSE(LoadBytes(full, int64_t(full.size()) - 10, full, &stoppedAt));
    EXPECT_LE(stoppedAt, int64_t(4 + full.size() - 10));
}

TEST_F(Sections, LengthMinusOneReadsTheWholeStream) {
    const std::string path = dir / "whole.bin";
    testsupport::common::WriteWholeFile(path, HandFixture(4));
    QuorInputFile in(std::u16string(path.begin(), path.end()));
    // The file has no leading word, and its first marker is at offset 0. Loading from offset 5
    // would miss that marker, so success shows that -1 goes back to the start of the stream.
    ASSERT_TRUE(in.seek(5));
    CXMLParserFile f;
    ASSERT_TRUE(f.LoadFromStream(&in, -1));
    // The five are both "order" targets, "line", "addr#Grp" and the "#PCDATA" target made by the
    // loader. The nameless record is not counted.
    EXPECT_EQ(f.GetAllTargets().size(), 5u);
    // Loading again replaces what was there.
    ASSERT_TRUE(f.LoadFromStream(&in, -1));
    EXPECT_EQ(f.GetAllTargets().size(), 5u);
}

TEST(StructureValues, DataTypesMapToValueTypes) {
    // Each pair is a data type and the value type expected for it. The results follow no order, so
    // they need a table. Types outside 0 to 4, here 5 and -1, fall back to 5, which is also the
    // result for type 3.
    const int32_t expected[][2] = {{0, 3}, {1, 1}, {2, 2}, {3, 5}, {4, 0}, {5, 5}, {-1, 5}};
    for (const auto& e : expected)
        EXPECT_EQ(mapper::docs::ValueTypeForDataType(e[0]), e[1]) << e[0];
}

TEST_F(Sections, APlainTextChildReferenceMakesTheTextTarget) {
    // One element whose only child is the text target, 0x00FFFFFF exactly.
    for (int minor : {3, 4}) {
        SCOPED_TRACE(minor);
        auto f = LoadQfbuild("(xmlpcf (version 1 " + std::to_string(minor) +
                             ") (target 5 \"note\" (child 0x00FFFFFF" +
                             (minor >= 4 ? " \"#text\"" : "") + ")))");
        ASSERT_TRUE(f);
        // The form declares just target 5, so this target can come from nowhere but the child
        // reference.
        auto* text = f->FindTargetById(0xFFFFFF);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->name, "#PCDATA");
        EXPECT_EQ(text->kind, 1);
        EXPECT_FALSE(text->parseContent);
        EXPECT_FALSE(text->isGroup);
        EXPECT_TRUE(text->attributes.empty());
        EXPECT_TRUE(text->children.empty());
        auto* note = f->FindTargetByName("note");
        int32_t index = -1;
        EXPECT_EQ(note->FindChild("#PCDATA", index), text);
        EXPECT_EQ(index, 0);
        // 0x00FFFFFF has none of the upper bits set, unlike the fixture's 0x40FFFFFF, so the text
        // child is neither optional nor repeating.
        EXPECT_FALSE(note->IsChildOptional(0));
        EXPECT_FALSE(note->IsChildRepeating(0));
    }
    // Without such a reference there is no text target.
    auto none = LoadQfbuild("(xmlpcf (target 5 \"note\"))");
    // The form gives no version here, and the section must still load, so that the missing text
    // target is not the result of a refused load.
    ASSERT_TRUE(none);
    EXPECT_EQ(none->FindTargetByName("#PCDATA"), nullptr);
}
