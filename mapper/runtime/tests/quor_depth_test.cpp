// The evaluation depth budget: hostile programs whose nesting times their
// recursion would overflow the stack end with 2022 instead, on the main
// thread and on threads with small stacks; the recursion limit still counts
// procedure calls as before; and no level takes more stack than the budget
// allows for.
#include "mapper/runtime/quor.h"
#include "mapper/runtime/quor_frames.h"
#include "mapper/runtime/quor_run_state.h"
#include "mapper/values/module_state.h"
#include "mapper/values/quor_exception.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/quor/assembler.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace mapper::runtime;
using namespace mapper::values;

namespace {

const std::string kN = "(var (m \"n\" 0 1))";

std::string Repeat(int times, const std::string& open, const std::string& inner,
                   const std::string& close) {
    std::string text = inner;
    for (int i = 0; i < times; ++i)
        text = open + text + close;
    return text;
}

// `levels` nested (add (int 0) ...) around the expression.
std::string Adds(int levels, const std::string& inner) {
    return Repeat(levels, "(add (int 0) ", inner, ")");
}

std::string Function(const std::string& name, const std::string& body) {
    return "(entry \"" + name + "\" (function \"" + name +
           "\" \"int\" (texts) (params (m \"n\" 0 1)) " + body + "))";
}

std::string Procedure(const std::string& name, const std::string& body) {
    return "(entry \"" + name + "\" (procedure \"" + name + "\" 0 (texts) (params (m \"n\" 0 1)) " +
           body + "))";
}

// A count-down: `recurse` while n > 0, else the int 0. Only the bounded
// shapes of the measurement use it.
std::string While(const std::string& recurse) {
    return "(cond (gt " + kN + " (int 0)) " + recurse + " (int 0))";
}
const std::string kLess = "(sub " + kN + " (int 1))";

struct Outcome {
    bool stopped = false;
    int number = 0;
    std::u16string message;
    std::vector<int> recorded;
};

class DepthTest : public ::testing::Test {
protected:
    void TearDown() override { SetMaxRecursionDepth(kDefaultMaxRecursionDepth); }

    // Loads a program whose entry "mainIn" runs `body` beside the entries.
    Quor& Load(const std::string& body, const std::string& entries) {
        const std::string text =
            "(quorfile (version 1 6) (kinds 0 0) (pairs (pair \"In\" \"Out\")) (doctype -1 \"\" "
            "\"\") (declarations (entry \"mainIn\" (procedure \"mainIn\" 0 (texts) (params (m "
            "\"source\" 0 2) (m \"target\" 1 2)) " +
            body + "))" + entries + "))";
        temp_.Put("d.qf", testsupport::quor::Assemble(text));
        const std::string path = temp_ / "d.qf";
        program_ = std::make_unique<Quor>();
        EXPECT_TRUE(program_->load(std::u16string(path.begin(), path.end())));
        return *program_;
    }

    Outcome Run(bool stopOnError) {
        QuorTargetOffsetContext source("Source", 0), target("Target", 0);
        program_->getRunState().setStopOnError(stopOnError);
        Outcome outcome;
        try {
            program_->run(&source, &target, "In");
        } catch (const QuorException& e) {
            outcome.stopped = true;
            outcome.number = e.getErrorNumber();
            outcome.message = e.getMessage();
        }
        const QuorRunState& state = program_->getRunState();
        for (int i = 0; i < state.getErrorCount(); ++i) {
            outcome.recorded.push_back(state.getError(i).getErrorNumber());
            if (!outcome.stopped && outcome.message.empty())
                outcome.message = state.getError(i).getMessage();
        }
        return outcome;
    }

    testsupport::common::TempDir temp_{"quor-depth"};
    std::unique_ptr<Quor> program_;
};

struct Shape {
    const char* name;
    std::string body;    // the entry's body
    std::string entries; // the declarations it calls
    // The function or procedure the 2022 names: where the budget or the
    // recursion limit runs out.
    std::vector<std::string> callees;
    int32_t maxRecursion = kDefaultMaxRecursionDepth;
};

// The hostile shapes: each recurses without end.
std::vector<Shape> HostileShapes() {
    const std::string callF = "(call \"f\" " + kN + ")";
    return {
        {"function recursion from 30 nested expressions",
         "(debug \"\" (call \"f\" (int 0)))",
         Function("f", Adds(30, callF)),
         {"f"}},
        {"function recursion inside 254 nested operators",
         "(debug \"\" (call \"f\" (int 0)))",
         Function("f", Adds(254, callF)),
         {"f"}},
        {"the same at MaxRecursionDepth 2048",
         "(debug \"\" (call \"f\" (int 0)))",
         Function("f", Adds(254, callF)),
         {"f"},
         kMaxRecursionDepthCeiling},
        {"function recursion from 254 nested conditionals",
         "(debug \"\" (call \"f\" (int 0)))",
         Function("f", Repeat(254, "(cond (bool true) ", callF, " (int 1))")),
         {"f"}},
        {"procedure recursion from 254 nested ifs (the most a file may nest)",
         "(pcall \"p\" (int 0))",
         Procedure("p", Repeat(254, "(if (bool true) ", "(pcall \"p\" (int 0))", " (empty))")),
         {"p"},
         kMaxRecursionDepthCeiling},
        {"procedure recursion from 254 nested blocks",
         "(pcall \"p\" (int 0))",
         Procedure("p", Repeat(254, "(block ", "(pcall \"p\" (int 0))", ")")),
         {"p"},
         kMaxRecursionDepthCeiling},
        {"procedure recursion running a 200-deep function recursion per level",
         "(pcall \"p\" (int 200))",
         Procedure("p", "(debug \"\" (call \"g\" " + kN + ")) (pcall \"p\" " + kN + ")") +
             Function("g", While("(call \"g\" " + kLess + ")")),
         {"p", "g"}},
        {"calls nested in call arguments",
         "(debug \"\" (call \"f\" (int 0)))",
         Function("f", "(call \"f\" (call \"f\" (call \"f\" " + kN + ")))"),
         {"f"}},
    };
}

} // namespace

TEST_F(DepthTest, HostileNestingEndsWith2022NeverASignal) {
    for (const Shape& shape : HostileShapes()) {
        for (bool stopOnError : {true, false}) {
            SCOPED_TRACE(std::string(shape.name) + (stopOnError ? ", stop on error" : ""));
            SetMaxRecursionDepth(shape.maxRecursion);
            Load(shape.body, shape.entries);
            const Outcome outcome = Run(stopOnError);
            std::vector<std::u16string> messages;
            for (const std::string& callee : shape.callees)
                messages.push_back(u"Maximum recursion depth exceeded in function \"" +
                                   std::u16string(callee.begin(), callee.end()) + u"\"");
            if (stopOnError) {
                EXPECT_TRUE(outcome.stopped);
                EXPECT_EQ(outcome.number, 2022);
            } else {
                EXPECT_FALSE(outcome.stopped);
                ASSERT_FALSE(outcome.recorded.empty());
                EXPECT_EQ(outcome.recorded.front(), 2022);
            }
            EXPECT_NE(std::find(messages.begin(), messages.end(), outcome.message), messages.end())
                << std::string(outcome.message.begin(), outcome.message.end());
        }
    }
}

namespace {

// Runs `work` on a new thread with a stack of `bytes` and waits for it.
void OnThreadWithStack(size_t bytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    auto entry = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(
        pthread_create(&thread, &attributes, entry, const_cast<std::function<void()>*>(&work)), 0);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

} // namespace

// A host may run mappings on threads with far less stack than the main
// thread's: the budget is sized from the stack of the thread the run is on.
TEST_F(DepthTest, SmallStacksGetSmallerBudgets) {
    const std::vector<Shape> shapes = HostileShapes();
    for (size_t stack : {size_t(512) * 1024, size_t(2) * 1024 * 1024}) {
        for (const Shape& shape : {shapes[0], shapes[4]}) {
            SCOPED_TRACE(std::string(shape.name) + " on a stack of " + std::to_string(stack));
            SetMaxRecursionDepth(shape.maxRecursion);
            Load(shape.body, shape.entries);
            Outcome outcome;
            int32_t levels = 0;
            OnThreadWithStack(stack, [&] {
                levels = EvaluationLevelsFromHere();
                outcome = Run(true);
            });
            EXPECT_TRUE(outcome.stopped);
            EXPECT_EQ(outcome.number, 2022);
            EXPECT_LT(size_t(levels) * kEvaluationStackPerLevel, stack);
        }
    }
    // A program that fits still runs there: 100 nested calls.
    Load("(debug \"n\" (call \"f\" (int 100)))",
         Function("f", While("(add (int 1) (call \"f\" " + kLess + "))")));
    Outcome outcome;
    OnThreadWithStack(512 * 1024, [&] { outcome = Run(true); });
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(program_->getRunState().getLog(), u"n 100\n");
}

// The recursion limit still counts procedure calls alone: with 2, main
// calls A and A calls B, but B's call of C fails, naming C.
TEST_F(DepthTest, MaxRecursionDepthStillCountsProcedureCalls) {
    SetMaxRecursionDepth(2);
    Load("(pcall \"A\" (int 0)) (debug \"after\" (int 1))",
         Procedure("A", "(debug \"A\" (int 1)) (pcall \"B\" (int 0))") +
             Procedure("B", "(debug \"B\" (int 1)) (pcall \"C\" (int 0))") +
             Procedure("C", "(debug \"C\" (int 1))"));
    const Outcome outcome = Run(false);
    EXPECT_EQ(program_->getRunState().getLog(), u"A 1\nB 1\nafter 1\n");
    EXPECT_EQ(outcome.recorded, std::vector<int>{2022});
    EXPECT_EQ(outcome.message, u"Maximum recursion depth exceeded in function \"C\"");
}

// Bounded forms of the shapes, deep enough that the levels dwarf the run's
// own frames: none may take more stack per level than the budget allows for.
// The figures are printed for the comment beside the constant.
TEST_F(DepthTest, NoLevelTakesMoreStackThanTheBudgetAllows) {
    const std::string callF = "(call \"f\" " + kLess + ")";
    struct Bounded {
        const char* name;
        std::string body;
        std::string entries;
    };
    const Bounded shapes[] = {
        {"nested operators", "(debug \"\" (call \"f\" (int 60)))",
         Function("f", While(Adds(120, callF)))},
        {"nested conditionals", "(debug \"\" (call \"f\" (int 60)))",
         Function("f", While(Repeat(120, "(cond (bool true) ", callF, " (int 1))")))},
        {"function calls", "(debug \"\" (call \"f\" (int 1000)))", Function("f", While(callF))},
        {"calls in call arguments", "(debug \"\" (call \"f\" (int 1000)))",
         Function("f", While("(call \"f\" (call \"g\" " + kLess + "))")) + Function("g", kN)},
        {"procedure calls", "(pcall \"p\" (int 1000))",
         Procedure("p", "(if (gt " + kN + " (int 0)) (pcall \"p\" " + kLess + ") (empty))")},
        {"nested ifs", "(pcall \"p\" (int 40))",
         Procedure("p", Repeat(120, "(if (bool true) ",
                               "(if (gt " + kN + " (int 0)) (pcall \"p\" " + kLess + ") (empty))",
                               " (empty))"))},
        {"nested blocks", "(pcall \"p\" (int 40))",
         Procedure("p", Repeat(120, "(block ",
                               "(if (gt " + kN + " (int 0)) (pcall \"p\" " + kLess + ") (empty))",
                               ")"))},
    };
    std::printf("a run starting here may use %d levels\n", EvaluationLevelsFromHere());
    for (const Bounded& shape : shapes) {
        SCOPED_TRACE(shape.name);
        Load(shape.body, shape.entries);
        ResetEvaluationStackUse();
        const Outcome outcome = Run(true);
        ASSERT_FALSE(outcome.stopped)
            << std::string(outcome.message.begin(), outcome.message.end());
        const EvaluationStackUse use = GetEvaluationStackUse();
        ASSERT_GT(use.levels, 2000);
        const double perLevel = double(use.bytes) / use.levels;
        std::printf("%-24s %7d levels %9zu bytes %6.1f bytes per level\n", shape.name, use.levels,
                    use.bytes, perLevel);
        EXPECT_LE(perLevel, double(kEvaluationStackPerLevel));
    }
}
