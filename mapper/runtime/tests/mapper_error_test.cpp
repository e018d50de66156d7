/*
 * Checks that a MapperErrorList keeps, cleans, moves and clears its entries, and that a
 * QuorRunState gathers errors and log text and decides which severities end a run. Entries enter a
 * list through Add, or through AddQuorException when they start as exceptions, and are read back
 * by index. Each test builds its own lists or state, so the tests can run in any order.
 */
#include "mapper/runtime/mapper_error.h"
#include "mapper/runtime/quor_run_state.h"

#include <gtest/gtest.h>

using namespace mapper::runtime;
using mapper::values::QuorException;

TEST(MapperErrorList, KeepsOrderAndEveryField) {
    MapperErrorList list;
    EXPECT_TRUE(list.Add(u"first", u"a.txt", ET_Input, ES_Warning, 1001));
    EXPECT_TRUE(list.Add(u"second", u"", ET_Map, ES_Fatal, 2023));
    EXPECT_TRUE(list.Add(u"third", u"b.xml", ET_Output, ES_Error, 5001));
    ASSERT_EQ(list.Count(), 3);
    // Type, severity and number are all compared as ints, so distinct values per row let the
    // checks notice two of them being swapped.
    const struct {
        const char16_t* description;
        const char16_t* source;
        int type, severity, number;
    } expected[] = {{u"first", u"a.txt", ET_Input, ES_Warning, 1001},
                    {u"second", u"", ET_Map, ES_Fatal, 2023},
                    {u"third", u"b.xml", ET_Output, ES_Error, 5001}};
    for (int i = 0; i < 3; ++i) {
        MapperError* e = list.Item(i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->getDescription(), expected[i].description);
        EXPECT_EQ(e->getSource(), expected[i].source);
        EXPECT_EQ(e->getType(), expected[i].type);
        EXPECT_EQ(e->getSeverity(), expected[i].severity);
        EXPECT_EQ(e->getErrorNumber(), expected[i].number);
    }
    // Index 3 is one past the last of three entries; an index outside the list on either side
    // gives null.
    EXPECT_EQ(list.Item(3), nullptr);
    EXPECT_EQ(list.Item(-1), nullptr);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Item(0), nullptr);
}

TEST(MapperErrorList, DescriptionControlsBecomeSpacesSourceStaysAsGiven) {
    MapperErrorList list;
    // Each control character becomes one space, so CR LF leaves two trailing spaces: they are
    // neither trimmed nor merged.
    list.Add(u"Input Directory does not exist\r\n", u"C:\\in\r\n", ET_Input, ES_Error, 1010);
    list.Add(u"a\tb\bc\fd", u"", ET_Map, ES_Error, 1);
    EXPECT_EQ(list.Item(0)->getDescription(), u"Input Directory does not exist  ");
    EXPECT_EQ(list.Item(0)->getSource(), u"C:\\in\r\n");
    EXPECT_EQ(list.Item(1)->getDescription(), u"a b c d");
}

TEST(MapperErrorList, TakeAllMovesEntriesWithOrWithoutATag) {
    MapperErrorList target, other;
    target.Add(u"kept", u"", ET_Map, ES_Error, 1);
    other.Add(u"", u"s1", ET_Input, ES_Error, 2);
    other.Add(u"Bad value", u"s2", ET_Map, ES_Warning, 3);
    // Taken before the move, so the pointer comparison below can tell a moved entry from an equal
    // copy.
    MapperError* moved = other.Item(1);
    target.TakeAll(other, u"file1.txt");
    EXPECT_EQ(other.Count(), 0);
    ASSERT_EQ(target.Count(), 3);
    EXPECT_EQ(target.Item(0)->getDescription(), u"kept");
    // An empty description becomes the tag alone, with no leading space; otherwise one space
    // separates the two.
    EXPECT_EQ(target.Item(1)->getDescription(), u"[ file1.txt ]");
    EXPECT_EQ(target.Item(2)->getDescription(), u"Bad value [ file1.txt ]");
    EXPECT_EQ(target.Item(2), moved) << "entries move, they are not copied";
    EXPECT_EQ(target.Item(2)->getSource(), u"s2");

    MapperErrorList more;
    more.Add(u"plain", u"", ET_Map, ES_Error, 4);
    target.TakeAll(more, u"");
    EXPECT_EQ(target.Item(3)->getDescription(), u"plain");
    // Taking a list into itself must neither empty it nor double it: the four entries stay.
    target.TakeAll(target, u"x");
    EXPECT_EQ(target.Count(), 4);
}

TEST(MapperErrorList, RuntimeExceptionsBecomeMappingEntries) {
    MapperErrorList list;
    // The argument fills %S first, and the CR LF then turns into two spaces as it does with Add.
    AddQuorException(list, QuorException(2026, ES_Error, u"value %S bad\r\n", "v"));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Item(0)->getDescription(), u"value v bad  ");
    EXPECT_EQ(list.Item(0)->getSource(), u"");
    EXPECT_EQ(list.Item(0)->getType(), ET_Map);
    EXPECT_EQ(list.Item(0)->getSeverity(), ES_Error);
    EXPECT_EQ(list.Item(0)->getErrorNumber(), 2026);
}

TEST(QuorRunState, CollectsErrorsAndLog) {
    QuorRunState state;
    state.setStopOnError(true);
    EXPECT_TRUE(state.getStopOnError());
    state.addError(QuorException(1, ES_Warning, u"one"));
    state.addError(QuorException(2, ES_Error, u"two"));
    ASSERT_EQ(state.getErrorCount(), 2);
    EXPECT_EQ(state.getError(0).getMessage(), u"one");
    EXPECT_EQ(state.getError(1).getErrorNumber(), 2);
    state.appendLog(u"line 1");
    // Each append ends with a newline, so empty text still adds a blank line.
    state.appendLog(u"");
    EXPECT_EQ(state.getLog(), u"line 1\n\n");
    state.reset();
    EXPECT_EQ(state.getErrorCount(), 0);
    EXPECT_EQ(state.getLog(), u"");
    EXPECT_TRUE(state.getStopOnError()) << "reset keeps the flag";
}

TEST(QuorRunState, WhichErrorsStopARun) {
    QuorRunState state;
    const QuorException warning(1, ES_Warning, u"w"), error(2, ES_Error, u"e"),
        fatal(3, ES_Fatal, u"f");
    // The flag changes the answer for ES_Error alone: a warning lets the run go on and a fatal
    // error stops it under both settings.
    state.setStopOnError(false);
    EXPECT_FALSE(state.stopsRun(warning));
    EXPECT_FALSE(state.stopsRun(error));
    EXPECT_TRUE(state.stopsRun(fatal));
    state.setStopOnError(true);
    EXPECT_FALSE(state.stopsRun(warning));
    EXPECT_TRUE(state.stopsRun(error));
    EXPECT_TRUE(state.stopsRun(fatal));
}
