// The window stream's note of reads that depended on text past the window
// (the first of them ends the parse), and the window's moves over a file.
#include "TextWindow.h"

#include "msglib/defs/SeparatorTrieNode.h"
#include "msglib/tree/MessageFactory.h"
#include "msglib/tree/MessageImpl.h"
#include "msglib/tree/StreamParse.h"
#include "platform/fs/file.h"
#include "platform/text/text.h"
#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/msglib/MessageDescription.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace {

using msgtool::WindowStream;

// A trie of the separators "~" and "*", and the two-character "!\n".
struct Trie {
    // The three separators go straight onto the root, so its priority and its stale mark for first
    // characters are set here by hand. "!\n" is there for the cases: a lone '!' at the end of a
    // window may be half of it.
    Trie() {
        root.Insert(u"~", msglib::SeparatorTrieNode::kSeparatorEnd, 0);
        root.Insert(u"*", msglib::SeparatorTrieNode::kSeparatorEnd, 0);
        root.Insert(u"!\n", msglib::SeparatorTrieNode::kSeparatorEnd, 0);
        root.priority = 0;
        root.firstCharactersStale = true;
    }
    msglib::SeparatorTrieNode root;
};

// Every case runs with more text to come and again as the last window. The same read must throw
// and set ReachedEnd in the first run only, since in the last window the end of the bytes is the
// real end of the text.
TEST(MsgToolWindowStream, NotesReadsThatLookAtTheWindowsEnd) {
    const struct {
        const char* what;
        std::string window;
        // The checks inside a reader run on every call. Where the first call throws, they are
        // reached only by the repeated call on the same stream, so they state what a read returns
        // once the end has been noted.
        std::function<void(WindowStream&, msglib::SeparatorTrieNode*)> read;
        bool reachesEnd;
    } cases[] = {
        {"token ended by a separator well before the end", "AB~CD",
         [](WindowStream& in, msglib::SeparatorTrieNode* root) {
             std::u16string out;
             in.ReadToken(root, out, 0, 0);
             EXPECT_EQ(out, u"AB");
         },
         false},
        {"token running to the end", "ABCD",
         [](WindowStream& in, msglib::SeparatorTrieNode* root) {
             std::u16string out;
             in.ReadToken(root, out, 0, 0);
         },
         true},
        {"separator that may go on past the end", "AB!",
         [](WindowStream& in, msglib::SeparatorTrieNode* root) {
             // With more text to come, '!' could be plain text or the start of "!\n", so where the
             // token ends is not settled by these three characters.
             std::u16string out;
             in.ReadToken(root, out, 0, 0);
         },
         true},
        {"token of fixed length inside the window", "ABCDEF",
         [](WindowStream& in, msglib::SeparatorTrieNode* root) {
             std::u16string out;
             // A fixed length of 2 ends the token at "AB" without any separator, and the four
             // characters after it leave the window's end out of play.
             in.ReadToken(root, out, 2, 0);
             EXPECT_EQ(out, u"AB");
         },
         false},
        {"token of fixed length longer than the window", "ABC",
         [](WindowStream& in, msglib::SeparatorTrieNode* root) {
             std::u16string out;
             in.ReadToken(root, out, 5, 0);
         },
         true},
        {"look-ahead to the last character", "CD",
         [](WindowStream& in, msglib::SeparatorTrieNode*) { EXPECT_TRUE(in.LookingAt(u"CD")); },
         false},
        {"look-ahead past the end", "CD",
         [](WindowStream& in, msglib::SeparatorTrieNode*) { EXPECT_FALSE(in.LookingAt(u"CDE")); },
         true},
        {"consume past the end", "CD",
         [](WindowStream& in, msglib::SeparatorTrieNode*) { EXPECT_FALSE(in.Consume(u"CDE")); },
         true},
        {"consume a text inside", "CDE",
         [](WindowStream& in, msglib::SeparatorTrieNode*) {
             // Taking "CD" out of "CDE" leaves one character, and the match itself needs nothing
             // past the window.
             EXPECT_TRUE(in.ConsumeText(msglib::WCharString(u"CD")));
             EXPECT_EQ(in.Remaining(), 1u);
         },
         false},
        {"consume a text past the end", "CD",
         [](WindowStream& in, msglib::SeparatorTrieNode*) {
             EXPECT_FALSE(in.ConsumeText(msglib::WCharString(u"CDE")));
         },
         true},
        {"peek inside", "CD",
         [](WindowStream& in, msglib::SeparatorTrieNode*) { EXPECT_EQ(in.Peek(2), u"CD"); }, false},
        {"read past the end", "CD",
         [](WindowStream& in, msglib::SeparatorTrieNode*) { EXPECT_EQ(in.Read(3), u"CD"); }, true},
        {"end test before the end", "C",
         [](WindowStream& in, msglib::SeparatorTrieNode*) { EXPECT_FALSE(in.AtEnd()); }, false},
        {"end test at the end", "",
         [](WindowStream& in, msglib::SeparatorTrieNode*) { EXPECT_TRUE(in.AtEnd()); }, true},
        {"the rest", "CD",
         [](WindowStream& in, msglib::SeparatorTrieNode*) { EXPECT_EQ(in.ReadRest(), u"CD"); },
         true},
        {"the rest copied", "CD",
         [](WindowStream& in, msglib::SeparatorTrieNode*) { delete[] in.ReadRestCopy(); }, true},
    };
    for (const auto& c : cases) {
        for (const bool more : {true, false}) {
            // Both are built anew for each run: a read moves the stream, and ReachedEnd must start
            // out unset.
            Trie trie;
            WindowStream in(c.window.data(), uint32_t(c.window.size()), more);
            bool ended = false;
            try {
                c.read(in, &trie.root);
            } catch (const WindowStream::PastWindow&) {
                ended = true;
            }
            const std::string what = std::string(c.what) + (more ? "" : ", last window");
            // The flag and the exception are checked apart, because a caller may look at either.
            // For "ABCD" read as a token both are true with more text to come and both are false
            // in the last window.
            EXPECT_EQ(in.ReachedEnd(), more && c.reachesEnd) << what;
            EXPECT_EQ(ended, more && c.reachesEnd) << what;
            // A read that did not throw has moved the stream, so repeating it would check
            // something else. After a throw the repeat must find the position unchanged: "read
            // past the end" expects "CD" again.
            if (!ended) continue;
            // Only the first such read ends the parse.
            EXPECT_NO_THROW(c.read(in, &trie.root)) << what;
        }
    }
}

// A separator of 20 characters: a token ended within 20 characters of the
// window's end may have been ended differently by the whole text.
TEST(MsgToolWindowStream, DeepTrieCountsItsLongestSequence) {
    // '#' and the letters a to s make 20 characters, the longest sequence in this trie and so the
    // distance a reader has to look ahead.
    const std::u16string longSeparator = u"#abcdefghijklmnopqrs";
    const std::string longSeparatorBytes = "#abcdefghijklmnopqrs";
    // Counted from the character where the token stops, 20 characters or fewer up to the window's
    // end throw and 21 do not. '~' with 19 z is 20, with 20 z it is 21; the long separator with
    // one z is 21, and its first 19 characters alone are 19.
    const struct {
        std::string window;
        bool reachesEnd;
    } cases[] = {
        {"xy~" + std::string(19, 'z'), true},
        {"xy~" + std::string(20, 'z'), false},
        {"xy" + longSeparatorBytes + "z", false},
        {"xy" + longSeparatorBytes.substr(0, 19), true},
    };
    for (const auto& c : cases) {
        msglib::SeparatorTrieNode root;
        root.Insert(u"~", msglib::SeparatorTrieNode::kSeparatorEnd, 0);
        root.Insert(longSeparator, msglib::SeparatorTrieNode::kSeparatorEnd, 0);
        root.priority = 0;
        WindowStream in(c.window.data(), uint32_t(c.window.size()), true);
        std::u16string out;
        bool ended = false;
        try {
            in.ReadToken(&root, out, 0, 0);
        } catch (const WindowStream::PastWindow&) {
            ended = true;
        }
        EXPECT_EQ(ended, c.reachesEnd) << c.window;
        // The token is compared only after a read that finished; what a read that threw leaves in
        // `out` is not part of the check.
        if (!ended) {
            EXPECT_EQ(out, u"xy");
        }
    }
}

// While more text is to come, GetRemaining does not give the bytes left in the window, so only the
// difference of two calls may be used. Reading 2 of the 6 characters lowers it by 2 either way,
// but it starts at 6 only in the last window.
TEST(MsgToolWindowStream, CountsLeftDifferAsTheCharactersRead) {
    const std::string text = "ABCDEF";
    for (const bool more : {true, false}) {
        WindowStream in(text.data(), uint32_t(text.size()), more);
        const uint32_t before = in.GetRemaining();
        EXPECT_EQ(in.Read(2), u"AB");
        EXPECT_EQ(before - in.GetRemaining(), 2u);
        EXPECT_EQ(before == text.size(), !more);
        EXPECT_FALSE(in.ReachedEnd());
    }
}

TEST(MsgToolTextWindow, MovesOverTheFileAndGrows) {
    testsupport::common::TempDir dir("msgtool-window");
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes += char('a' + i % 26);
    // Two bytes above 0x7F close the file, 102 bytes in all, to show that the window hands out raw
    // bytes and converts nothing.
    bytes += "\xE9\x80";
    dir.Put("file", bytes);
    platform::fs::File file;
    ASSERT_TRUE(file.Open(dir / "file", platform::fs::File::Access::Read));
    msgtool::TextWindow window(file, 10);
    window.MoveTo(0);
    EXPECT_EQ(window.Begin(), 0u);
    EXPECT_EQ(std::string(window.Data(), window.Available()), "abcdefghij");
    EXPECT_FALSE(window.AtFileEnd());
    // More than half a window left: nothing is read.
    window.MoveTo(3);
    EXPECT_EQ(std::string(window.Data(), window.Available()), "defghij");
    // Less: a whole window from there.
    window.MoveTo(7);
    EXPECT_EQ(std::string(window.Data(), window.Available()), "hijklmnopq");
    // Growing keeps the start at 7 and takes the window from 10 bytes to 40, so a parse that ran
    // past the end can be tried again from the same place.
    ASSERT_TRUE(window.Grow());
    EXPECT_EQ(window.Begin(), 7u);
    EXPECT_EQ(window.Available(), 40u);
    EXPECT_EQ(window.Data()[0], 'h');
    // The loop ends because Grow returns false once nothing is left to add. By then the window
    // holds the 95 bytes from 7 to the end of the file.
    while (window.Grow()) {
    }
    EXPECT_TRUE(window.AtFileEnd());
    EXPECT_EQ(window.Begin() + window.Available(), bytes.size());
    // The bytes as read: e acute and the euro sign in Windows-1252.
    EXPECT_EQ(std::string(window.Data() + window.Available() - 2, 2), "\xE9\x80");
    // The end of the file is a valid place to move to and gives an empty window.
    window.MoveTo(bytes.size());
    EXPECT_EQ(window.Available(), 0u);
}

TEST(MsgToolTextWindow, BytesHeldStayWhereTheyAreWhileTheWindowMovesAndGrows) {
    testsupport::common::TempDir dir("msgtool-window-held");
    std::string bytes;
    for (int i = 0; i < 200; ++i)
        bytes += char('a' + i % 26);
    dir.Put("file", bytes);
    platform::fs::File file;
    ASSERT_TRUE(file.Open(dir / "file", platform::fs::File::Access::Read));
    msgtool::TextWindow window(file, 10);
    window.MoveTo(0);
    // A message read from the first bytes holds them; the window moves on,
    // which would move the rest over them, and grows.
    std::shared_ptr<const void> holder = window.Holder();
    // A bare pointer, good only as long as `holder` keeps the bytes alive; it is read again after
    // the window has moved and grown.
    const char* held = window.Data();
    // Only 3 of the 10 bytes are left at 7, so this move has to read anew, which is the case that
    // could overwrite the held bytes.
    window.MoveTo(7);
    EXPECT_EQ(std::string(window.Data(), window.Available()), "hijklmnopq");
    ASSERT_TRUE(window.Grow());
    EXPECT_EQ(std::string(held, 10), "abcdefghij");
    // Let go, the window reads on as before.
    holder.reset();
    // A window of 40 bytes from 7 ends at 47, which leaves 2 bytes at 45 and forces another read.
    // The 10 bytes that follow show that the earlier growth does not last.
    window.MoveTo(45);
    ASSERT_EQ(window.Available(), 10u);
    EXPECT_EQ(std::string(window.Data(), 10), bytes.substr(45, 10));
}

TEST(MsgToolTextWindow, AMessageReadFromTheWindowOutlivesItsRefill) {
    // A message read from the window points into the bytes it was read
    // from; the window moving on to the next message leaves it reading and
    // writing as the same message read from its text.
    const std::string one = testsupport::common::ReadWholeFile(
        std::string(X12_SAMPLES_DIR) + "/837_005010X223A3_institutional-claim.837i");
    testsupport::common::TempDir dir("msgtool-window-message");
    dir.Put("file", one + one);
    platform::fs::File file;
    ASSERT_TRUE(file.Open(dir / "file", platform::fs::File::Access::Read));
    msglib::MessageFactory factory;
    factory.LoadDefinition(X12_837_DEFINITION);
    std::unique_ptr<msglib::MessageImpl> fromText =
        factory.Parse(platform::text::Cp1252ToUtf16(one).c_str());
    ASSERT_NE(fromText, nullptr);
    const std::string expected = testsupport::msglib::DescribeMessage(*fromText);

    // One and a half messages fit, so the first is whole and the second is cut. After the first,
    // half a message is left, a third of the window, and the next move must read again.
    msgtool::TextWindow window(file, one.size() + one.size() / 2);
    window.MoveTo(0);
    WindowStream in(window.Data(), uint32_t(window.Available()), !window.AtFileEnd());
    // The holder has to be given before the parse, so that the message can take its share of the
    // bytes while it is read.
    in.HoldInput(window.Holder());
    std::unique_ptr<msglib::MessageImpl> first = msglib::ParseNextFrom(factory, in);
    ASSERT_NE(first, nullptr);
    // Dropping the stream's own share leaves the message as the one that keeps the bytes;
    // otherwise the stream, still in scope, would hide a message that holds nothing.
    in.HoldInput(nullptr);
    // Taken before the move, while the stream's position and Data() point into the same bytes. The
    // window starts at 0, so the distance is also the offset in the file.
    const uint64_t next = uint64_t(in.GetCurrent() - window.Data());
    // The rest of the file would be read over the first message's bytes
    // were they not held.
    window.MoveTo(next);
    EXPECT_EQ(std::string(window.Data(), window.Available()), one);
    EXPECT_EQ(testsupport::msglib::DescribeMessage(*first), expected);
    std::string written;
    // The encoded bytes arrive in parts, so they are gathered before being compared with the text
    // parse.
    first->WriteEncodedBytes([&](std::string_view part) { written += part; });
    EXPECT_EQ(written, platform::text::Utf16ToCp1252(fromText->GetEncodedValue()));
}

} // namespace
