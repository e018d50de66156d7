/*
 * Checks the windowless prompters through the answers they return and the text or history they
 * leave. Each test uses more than one kind of box or answer where order matters, so that a plan
 * out of step with its boxes shows up. The button rules and the answer names are checked by
 * tables.
 */
#include "platform/prompt/prompt.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace platform::prompt;

TEST(ScriptedPrompterTest, ReturnsPlannedAnswersThenDefaultsAndRecordsEverything) {
    // Two answers for five boxes: Confirm takes No and so returns false, the second box takes
    // Ignore, and the rest get their defaults Retry, Yes and Ok.
    ScriptedPrompter p({Answer::No, Answer::Ignore});
    EXPECT_FALSE(p.Confirm("Process claims?", "Corvix"));
    EXPECT_EQ(p.Ask("Disk error", "", Buttons::AbortRetryIgnore, Icon::Error), Answer::Ignore);
    EXPECT_EQ(p.Ask("Try again?", "", Buttons::RetryCancel, Icon::Warning), Answer::Retry);
    EXPECT_EQ(p.Ask("Save?", "", Buttons::YesNoCancel, Icon::Question), Answer::Yes);
    p.Inform("Done");
    ASSERT_EQ(p.History().size(), 5u);
    EXPECT_EQ(p.History()[0].caption, "Corvix");
    EXPECT_EQ(p.History()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(p.History()[0].icon, Icon::Question);
    // Inform returns nothing, yet its box is recorded like the others.
    EXPECT_EQ(p.History()[4].icon, Icon::Information);
    EXPECT_EQ(p.Texts(), (std::vector<std::string>{"Process claims?", "Disk error", "Try again?",
                                                   "Save?", "Done"}));
}

TEST(ScriptedPrompterTest, RefusesAPlanThatNamesAButtonTheBoxLacks) {
    ScriptedPrompter p({Answer::Retry});
    // Retry is not a button of a Yes/No box, so the plan is refused instead of being replaced by
    // Yes.
    EXPECT_THROW(p.Ask("Save?", "", Buttons::YesNo, Icon::Question), std::logic_error);
}

TEST(ScriptedPrompterTest, ButtonSets) {
    struct Case {
        Buttons buttons;
        Answer def;
        Answer offered;
        Answer notOffered;
    } cases[] = {
        {Buttons::Ok, Answer::Ok, Answer::Ok, Answer::Cancel},
        {Buttons::OkCancel, Answer::Ok, Answer::Cancel, Answer::No},
        {Buttons::YesNo, Answer::Yes, Answer::No, Answer::Cancel},
        {Buttons::YesNoCancel, Answer::Yes, Answer::Cancel, Answer::Ok},
        {Buttons::RetryCancel, Answer::Retry, Answer::Cancel, Answer::Abort},
        {Buttons::AbortRetryIgnore, Answer::Abort, Answer::Ignore, Answer::Ok},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultAnswer(c.buttons), c.def);
        // The default must itself be an offered button, or a box without a plan would give an
        // impossible answer.
        EXPECT_TRUE(Offers(c.buttons, c.def));
        EXPECT_TRUE(Offers(c.buttons, c.offered));
        EXPECT_FALSE(Offers(c.buttons, c.notOffered));
    }
}

TEST(StderrPrompterTest, WritesEachBoxAsOneLineAfterItsPrefixAndAnswersWithTheDefault) {
    StderrPrompter plain;
    StderrPrompter boxed("box: ");
    ::testing::internal::CaptureStderr();
    const Answer first = plain.Ask("Disk full", "Corvix", Buttons::RetryCancel, Icon::Error);
    const Answer second = boxed.Ask("Quit?", "", Buttons::YesNo, Icon::Question);
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, Answer::Retry);
    EXPECT_EQ(second, Answer::Yes);
    // The caption is absent from the output, and an empty prefix adds nothing before the text.
    EXPECT_EQ(written, "Disk full\nbox: Quit?\n");
}

TEST(PrintingPrompterTest, PrintsEachBoxAndUsesUpThePlanEvenWhenABoxLacksTheButton) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    PrintingPrompter p(out);
    p.Plan(Answer::No);     // offered: used
    p.Plan(Answer::Ignore); // not offered by OK/Cancel: used up, default given
    p.Plan(Answer::Cancel); // offered
    // Three planned answers meet four boxes. Ignore is spent on the OK/Cancel box, so Cancel still
    // reaches the third, and the fourth finds the plan empty and gets Abort.
    EXPECT_EQ(p.Ask("Dial again?", "Dialtor", Buttons::YesNo, Icon::Question), Answer::No);
    EXPECT_EQ(p.Ask("Line busy", "Modem", Buttons::OkCancel, Icon::Warning), Answer::Ok);
    EXPECT_EQ(p.Ask("Retry?", "", Buttons::RetryCancel, Icon::Warning), Answer::Cancel);
    EXPECT_EQ(p.Ask("Stop?", "X", Buttons::AbortRetryIgnore, Icon::Error), Answer::Abort);
    // The prompter wrote through this same stream, so its position must return to the start before
    // reading.
    std::rewind(out);
    char buffer[256] = {};
    const size_t got = std::fread(buffer, 1, sizeof buffer - 1, out);
    std::fclose(out);
    // An empty caption still leaves its place before the colon, as in "BOX : Retry?".
    EXPECT_EQ(std::string(buffer, got), "BOX Dialtor: Dial again?\nBOX Modem: Line busy\n"
                                        "BOX : Retry?\nBOX X: Stop?\n");
}

TEST(PrintingPrompterTest, AnswerNames) {
    // Besides the seven names, the table holds near misses: other case, empty text and a longer
    // word that begins with a name.
    const std::pair<const char*, std::optional<Answer>> cases[] = {
        {"ok", Answer::Ok},         {"cancel", Answer::Cancel}, {"yes", Answer::Yes},
        {"no", Answer::No},         {"retry", Answer::Retry},   {"abort", Answer::Abort},
        {"ignore", Answer::Ignore}, {"OK", std::nullopt},       {"", std::nullopt},
        {"okay", std::nullopt}};
    for (const auto& [name, answer] : cases)
        EXPECT_EQ(AnswerNamed(name), answer) << name;
}
