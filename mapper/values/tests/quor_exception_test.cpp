/*
 * Exercises the two ways of building a QuorException. Number, text, severity stores the text as it
 * is and reports it to the debugger output; number, severity, format formats its arguments and
 * logs only when the text is cut or cannot be made. DebugCapture tells the two apart by the lines
 * it collects.
 */
#include "mapper/values/quor_exception.h"

#include "debug_capture.h"

#include <gtest/gtest.h>

using namespace mapper::values;

TEST(QuorException, PlainMessageIsStoredAndReported) {
    DebugCapture debug;
    QuorException e(2023, std::u16string(u"Could not find it"), ES_Fatal);
    EXPECT_EQ(e.getErrorNumber(), 2023);
    EXPECT_EQ(e.getSeverity(), ES_Fatal);
    EXPECT_EQ(e.getMessage(), u"Could not find it");
    QuorException f(7, u"zero-terminated", ES_Warning);
    EXPECT_EQ(f.getMessage(), u"zero-terminated");
    // One line for each of the two exceptions, whether built from a std::u16string or from a
    // literal.
    ASSERT_EQ(debug.lines().size(), 2u);
    EXPECT_EQ(debug.lines()[0], "QuorException - Could not find it");
}

TEST(QuorException, FormatsTheMessageSilently) {
    DebugCapture debug;
    // %S takes narrow text, while %s takes UTF-16 text, as the third case below shows.
    QuorException e(2024, ES_Fatal, u"Main declaration \"%S\" was not a procedure", "main");
    EXPECT_EQ(e.getMessage(), u"Main declaration \"main\" was not a procedure");
    QuorException g(2052, ES_Error, u"Unknown datatype %i can't be converted", 4);
    EXPECT_EQ(g.getMessage(), u"Unknown datatype 4 can't be converted");
    QuorException h(1, ES_Error, u"%s at %d", std::u16string(u"v\u00E9"), 3);
    EXPECT_EQ(h.getMessage(), u"v\u00E9 at 3");
    EXPECT_TRUE(debug.lines().empty());
}

TEST(QuorException, OverlongMessageIsCutAt1024Units) {
    DebugCapture debug;
    // Exactly at the limit: 1024 units fit whole and nothing is logged.
    std::u16string exact(1024, u'x');
    QuorException whole(1, ES_Error, u"%s", exact);
    EXPECT_EQ(whole.getMessage(), exact);
    EXPECT_TRUE(debug.lines().empty());

    // 1024 units plus the 5 of " tail" make 1029; the first 1024 are kept, so the tail is lost
    // entirely and one line is logged.
    QuorException cut(1, ES_Error, u"%s tail", exact);
    EXPECT_EQ(cut.getMessage(), exact);
    EXPECT_EQ(debug.count("ERROR:Quor Exception buffer not big enough\r\n"), 1);
    EXPECT_EQ(debug.lines().size(), 1u);
}

TEST(QuorException, BadFormatLeavesAnEmptyMessageAndNeverThrows) {
    DebugCapture debug;
    // The second %S has no argument. The text becomes empty, but the error number survives.
    QuorException missing(5, ES_Error, u"needs %S and %S", "one");
    EXPECT_EQ(missing.getMessage(), u"");
    EXPECT_EQ(missing.getErrorNumber(), 5);
    // Narrow text given to %s is a mismatch and is refused rather than reinterpreted.
    QuorException wrongKind(6, ES_Error, u"%s", "narrow for wide");
    EXPECT_EQ(wrongKind.getMessage(), u"");
    EXPECT_EQ(debug.count("ERROR:QuorException couldn't process message\r\n"), 2);
}

TEST(QuorException, PrefixAndCopy) {
    QuorException e(9, ES_Warning, u"X");
    // The prefix goes in front, joined by "; ".
    e.prefixMessage(u"T");
    EXPECT_EQ(e.getMessage(), u"T; X");
    QuorException copy = e;
    EXPECT_EQ(copy.getMessage(), u"T; X");
    EXPECT_EQ(copy.getErrorNumber(), 9);
    EXPECT_EQ(copy.getSeverity(), ES_Warning);
    QuorException other(1, ES_Fatal, u"other");
    // Assignment replaces the severity along with the text: ES_Fatal becomes ES_Warning.
    other = e;
    EXPECT_EQ(other.getMessage(), u"T; X");
    EXPECT_EQ(other.getSeverity(), ES_Warning);
    try {
        throw QuorException(2026, ES_Error, u"thrown %d", 1);
    } catch (const QuorException& caught) {
        EXPECT_EQ(caught.getMessage(), u"thrown 1");
    }
}
