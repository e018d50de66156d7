/*
 * Pins the archive format to exact bytes and checks that the reader undoes the writer. The first
 * tests sit on the lengths, counts and class indexes where one form gives way to the next,
 * comparing the writer's output with hand-written bytes before reading it back. The last two feed
 * the reader hand-made bytes, damaged ones first and then null and back-reference tags. Readers
 * only view their input, so each test keeps the string or the writer alive while it reads.
 */
#include "platform/serialization/archive.h"

#include <gtest/gtest.h>

namespace {

using platform::serialization::ArchiveError;
using platform::serialization::ArchiveReader;
using platform::serialization::ArchiveWriter;
using Kind = ArchiveReader::TagKind;

// Takes ints because a value such as 0xFF in a braced list of char would be a narrowing error
// where char is signed. Building byte by byte also keeps zeros, at which a string made from a
// literal would stop.
std::string Hex(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s.push_back(static_cast<char>(b));
    return s;
}

TEST(ArchiveTest, StringLengthsTakeTheirForms) {
    struct Case {
        size_t length;
        std::string prefix;
    };
    // The lengths lie on both sides of each change of form. 65533 is 0xFFFD, the last 16-bit
    // length; 70000 is 0x00011170, so its bytes run 70 11 01 00 after the three marker bytes.
    const Case cases[] = {
        {0, Hex({0x00})},
        {254, Hex({0xFE})},
        {255, Hex({0xFF, 0xFF, 0x00})},
        {65533, Hex({0xFF, 0xFD, 0xFF})},
        {65534, Hex({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {70000, Hex({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'x');
        ArchiveWriter w;
        w.WriteString(text);
        EXPECT_EQ(w.Bytes(), c.prefix + text);
        ArchiveReader r(w.Bytes());
        EXPECT_EQ(r.ReadString(), text);
        EXPECT_EQ(r.Remaining(), 0u);
    }
}

TEST(ArchiveTest, CountsAtAndAboveTheLimitTakeTheLongForm) {
    struct Case {
        uint32_t count;
        std::string bytes;
    };
    const Case cases[] = {
        {0, Hex({0x00, 0x00})},
        {0xFFFE, Hex({0xFE, 0xFF})},
        {0xFFFF, Hex({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
        {0x10000, Hex({0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ArchiveWriter w;
        w.WriteCount(c.count);
        EXPECT_EQ(w.Bytes(), c.bytes);
        ArchiveReader r(w.Bytes());
        // A minimum size of 0 skips the check against the bytes left, which is needed here as no
        // items follow the count.
        EXPECT_EQ(r.ReadCount(0), c.count);
    }
}

TEST(ArchiveTest, ObjectTagsNumberClassesAndObjectsFromOne) {
    ArchiveWriter w;
    w.WriteObjectTag("A", 1); // class A 1, object 2
    w.WriteObjectTag("B", 3); // class B 3, object 4
    w.WriteObjectTag("B", 3); // object 5
    w.WriteObjectTag("A", 1); // object 6
    EXPECT_EQ(w.NextIndex(), 7u);
    // The last four bytes are the two short class tags: 0x8000 | 3 gives 03 80 for B, and 0x8000 |
    // 1 gives 01 80 for A. Object numbers are not stored; the reader has to count them again.
    EXPECT_EQ(w.Bytes(), Hex({0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00, 'A', 0xFF, 0xFF, 0x03, 0x00, 0x01,
                              0x00, 'B', 0x03, 0x80, 0x01, 0x80}));
    ArchiveReader r(w.Bytes());
    const std::pair<std::string, uint32_t> expected[] = {{"A", 2}, {"B", 4}, {"B", 5}, {"A", 6}};
    for (const auto& [name, index] : expected) {
        auto tag = r.ReadObjectTag();
        EXPECT_EQ(tag.kind, Kind::Object);
        EXPECT_EQ(tag.className, name);
        EXPECT_EQ(tag.index, index);
    }
}

TEST(ArchiveTest, ClassIndexesFromTheLongLimitUseTheLongTag) {
    ArchiveWriter w;
    for (int i = 0; i < 0x7FFE - 1; ++i)
        w.WriteObjectTag("A", 1); // class 1, objects 2..0x7FFE
    size_t before = w.Bytes().size();
    w.WriteObjectTag("B", 1); // class B takes 0x7FFF
    w.WriteObjectTag("B", 1);
    // The first B tag is a full record of 7 bytes: marker, schema and length at 2 each, and one
    // letter. The second is the word 0x7FFF followed by 0x80007FFF, the class bit joined to index
    // 0x7FFF.
    EXPECT_EQ(w.Bytes().substr(before + 7), Hex({0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x80}));
    ArchiveReader r(w.Bytes());
    ArchiveReader::Tag tag;
    while (r.Remaining())
        tag = r.ReadObjectTag();
    EXPECT_EQ(tag.className, "B");
    // B's first object took 0x8000, right after its class, so the second is 0x8001.
    EXPECT_EQ(tag.index, 0x8001u);
}

TEST(ArchiveTest, DamagedInputIsAnErrorNeverAnOverread) {
    const std::string cases[] = {
        Hex({0x05, 'a', 'b'}),                     // string longer than the bytes
        Hex({0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x10}), // 32-bit length past the end
        Hex({0xFF, 0xFE, 0xFF}),                   // wide-string marker
    };
    for (const std::string& bytes : cases) {
        ArchiveReader r(bytes);
        EXPECT_THROW(r.ReadString(), ArchiveError);
    }
    // A named string, because a reader on a temporary would be left viewing freed bytes. The count
    // is 16 with one byte left, too little for even one item of 2 bytes.
    const std::string shortCount = Hex({0x10, 0x00, 0x01});
    ArchiveReader count(shortCount);
    EXPECT_THROW(count.ReadCount(2), ArchiveError);

    // Where a record for A comes first in full, it makes class 1 and object 2, so the tag after it
    // names an index that exists but is of the wrong kind. The long tag 0x80000009 asks for class
    // 9 while the table is still empty.
    const std::string tags[] = {
        Hex({0x01, 0x80}),                                          // class never read
        Hex({0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00, 'A'}),             // name cut short
        Hex({0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00, 'A', 0x01, 0x00}), // object ref to a class
        Hex({0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00, 'A', 0x02, 0x80}), // class ref to an object
        Hex({0xFF, 0x7F, 0x09, 0x00, 0x00, 0x80}),                  // long class tag, unknown
        Hex({0x01}),
    };
    for (const std::string& bytes : tags) {
        ArchiveReader r(bytes);
        EXPECT_THROW(
            {
                while (r.Remaining())
                    r.ReadObjectTag();
                r.ReadObjectTag();
            },
            ArchiveError);
    }
}

TEST(ArchiveTest, NullAndBackReferenceTagsAreReported) {
    const std::string bytes =
        Hex({0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00, 'A', 0x02, 0x00});
    ArchiveReader r(bytes);
    EXPECT_EQ(r.ReadObjectTag().kind, Kind::Null);
    EXPECT_EQ(r.ReadObjectTag().kind, Kind::Object);
    auto ref = r.ReadObjectTag();
    EXPECT_EQ(ref.kind, Kind::Reference);
    // The null tag took no number, so the class is 1 and its object 2, which is what the final tag
    // 02 00 points to.
    EXPECT_EQ(ref.index, 2u);
}

} // namespace
