// Running mapping programs through the library: what the seams see (rollback,
// commit, disconnect, external modules, message-side targets), DOM errors of
// a document context, the three values of globals across runs, and the
// frames and local repeats on their own.
#include "mapper/runtime/quor.h"
#include "mapper/runtime/quor_frames.h"
#include "mapper/runtime/quor_seams.h"
#include "mapper/values/module_state.h"
#include "mapper/values/quor_exception.h"
#include "platform/xmldom/dom_error.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/quor/assembler.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace mapper::runtime;
using namespace mapper::values;

namespace {

// Records every call of the three seams, in order.
class Recorder : public DatabaseCollectionSeam,
                 public ExternalModuleSeam,
                 public MessageTargetSeam {
public:
    // Registers the one object for all three seams, so calls from different seams land in a single
    // ordered list. The registrations are global, not per program, so a second Recorder alive at
    // the same time would take over from the first.
    Recorder() {
        SetDatabaseCollection(this);
        SetExternalModules(this);
        SetMessageTargets(this);
    }
    // Clears the registrations, because otherwise the seams would keep pointing at a destroyed
    // object after the test ends.
    ~Recorder() override {
        SetDatabaseCollection(nullptr);
        SetExternalModules(nullptr);
        SetMessageTargets(nullptr);
    }
    // Logs one entry per call, so a test can count how many statement lists rolled back, not just
    // whether one did.
    void EndTransactions(bool commit) override { calls.push_back(commit ? "commit" : "rollback"); }
    void DisconnectAll() override { calls.push_back("disconnect"); }
    // The call is logged before a failure is raised, so failed calls show up in the list too. The
    // result is a fresh object that the recorder does not keep, so the caller has to take it over.
    QuorRefValue* CallFunction(const std::u16string& module, const std::string& entry,
                               QuorArgList& arguments) override {
        calls.push_back("function " + entry + " " + std::to_string(arguments.size()) + " " +
                        std::string(module.begin(), module.end()));
        // The two failures take different routes through the runtime: a foreign exception is
        // turned into error 2033, while a QuorException keeps its own number, here 2005.
        if (functionFailure == 1) throw std::runtime_error("module gone");
        if (functionFailure == 2) throw QuorException(2005, u"Entry not found", ES_Error);
        // The first argument is a variable passed by reference: set it.
        if (!arguments.empty() && arguments[0]->getReferentType() == QR_VALUE)
            static_cast<QuorRef*>(arguments[0].get())->setInt(77);
        return new QuorRefValue(std::u16string(u"result"));
    }
    // Throws the same 2005 as a failing function, but the program reports it as 2035 from a plain
    // call and as 2034 from a call over collections.
    bool CallProcedure(const std::u16string&, const std::string& entry, QuorArgList& arguments,
                       bool flag) override {
        calls.push_back("procedure " + entry + " " + std::to_string(arguments.size()) +
                        (flag ? " true" : " false"));
        if (procedureFailure) throw QuorException(2005, u"Entry not found", ES_Error);
        return true;
    }
    // A refusal returns before anything is logged, so it can be seen only through the error 2043
    // that the run records.
    bool SetEncoded(QuorReferent& target, const std::u16string& text) override {
        if (!acceptEncoded) return false;
        // Narrows the text unit by unit, which keeps it intact for plain ASCII such as the
        // "ISA*00" used below.
        calls.push_back("encoded " + target.getName() + " " +
                        std::string(text.begin(), text.end()));
        return true;
    }

    // Loading a program adds a "disconnect" here, so tests that compare the calls of a run clear
    // the list after Load.
    std::vector<std::string> calls;
    // 0 succeeds, 1 throws a std::runtime_error, 2 throws a QuorException with number 2005.
    int functionFailure = 0;
    bool procedureFailure = false;
    bool acceptEncoded = true;
};

// The member order matters: seams_ is built first and destroyed last, so the recorder is
// registered before any program is loaded and stays registered until program_ has gone.
class RunTest : public ::testing::Test {
protected:
    // Loads a program whose table holds `entries` and a procedure `main` (or
    // the name given) with four locals and the body.
    Quor& Load(const std::string& body, const std::string& entries = "",
               const std::string& mainName = "main", const std::string& globals = "") {
        // The parameters take slots 0 and 1 of the four locals, which leaves 2 and 3 free for a
        // body to use, as (m "LOCAL" 2 1) does. `entries` goes inside the declaration table and
        // `globals` behind it; the globals list needs version 0x10004 or later, and 1 6 provides
        // that.
        const std::string text =
            "(quorfile (version 1 6) (kinds 0 0) (pairs) (doctype -1 \"\" \"\") (declarations"
            "(entry \"" +
            mainName + "\" (procedure \"" + mainName +
            "\" 4 (texts) (params (m \"source\" 0 2) (m \"target\" 1 2)) " + body + "))" + entries +
            ")" + globals + ")";
        temp_.Put("p.qf", testsupport::quor::Assemble(text));
        const std::string path = temp_ / "p.qf";
        // Each Load replaces the program, so a reference returned by an earlier Load, or a globals
        // reference taken from it, dangles afterwards.
        program_ = std::make_unique<Quor>();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns one.
        EXPECT_TRUE(program_->load(std::u16string(path.begin(), path.end())));
        return *program_;
    }
    // Runs and returns the log; `stopped` receives the error that stopped it.
    std::u16string Run(const std::string& inputName = "", bool stopOnError = false,
                       QuorContext* source = nullptr) {
        // Both contexts live only for this call, so nothing a body assigns to source or target is
        // seen by the next run. The default source is a target context as well, so bodies can
        // append to source.a without setting it up first.
        QuorTargetOffsetContext defaultSource("Source", 0), target("Target", 0);
        program_->getRunState().setStopOnError(stopOnError);
        // Cleared first, so that an error left from an earlier run cannot pass for one of this
        // run.
        stopped.reset();
        try {
            program_->run(source ? source : &defaultSource, &target, inputName);
        } catch (const QuorException& e) {
            // Copied, since the caught exception ends with the handler while tests look at it
            // after Run has returned.
            stopped = std::make_unique<QuorException>(e);
        }
        return program_->getRunState().getLog();
    }
    // Gives the numbers of the recorded errors of the latest run in the order they occurred; the
    // error that stopped a run is looked up in `stopped` instead.
    std::vector<int> Errors() const {
        std::vector<int> numbers;
        for (int i = 0; i < program_->getRunState().getErrorCount(); ++i)
            numbers.push_back(program_->getRunState().getError(i).getErrorNumber());
        return numbers;
    }

    Recorder seams_;
    testsupport::common::TempDir temp_{"quor-run"};
    std::unique_ptr<Quor> program_;
    std::unique_ptr<QuorException> stopped;
};

using Calls = std::vector<std::string>;

} // namespace

// ---- the database seam -----------------------------------------------------------

TEST_F(RunTest, LoadingDisconnectsTheDatabases) {
    // No run follows, so the single disconnect can come only from the load.
    Load("(empty)");
    EXPECT_EQ(seams_.calls, Calls{"disconnect"});
}

// Every list that a stopping error leaves rolls back, and so does the run
// itself, whatever stopped it: the connection is shared by the process, and
// a transaction left open would be committed by the next run that completes.
// A run that ends without committing (an unnamed run) rolls back as well.
TEST_F(RunTest, StoppedRunsRollBackAndCompletedNamedRunsCommit) {
    // An empty body stands for the call over collections that the loop builds, and an empty input
    // for an unnamed run.
    struct Case {
        const char* name;
        const char* body;
        const char* input;
        bool stopOnError;
        Calls calls;
        int stoppedBy; // 0: completed
    };
    // The last number of an error statement is its severity: 0 warning, 1 error, 2 fatal. The
    // callee raises a fatal one, so it stops the run even with stopOnError off.
    const std::string entries =
        "(entry \"each\" (procedure \"each\" 0 (texts) (params (m \"x\" 0 1)) "
        "(error \"in callee\" 5 2)))";
    // Appends one element to the repeat "a" of the source. The body uses it twice, so the callee
    // has two elements to go through, but the fatal error in the first ends the run and only one
    // callee list rolls back.
    const std::string fill =
        "(assign (index 1 (dot (m \"a\" 0 3) (var (m \"source\" 0 2))) (int 0) "
        "append) (int 1))";
    // For an error statement the expected rollbacks are one per list left plus one for the run:
    // two nested blocks inside the main list make 3 + 1 = 4. A division by zero directly in the
    // main list gives just the run's rollback, and one block deeper it gives two.
    const Case cases[] = {
        {"error recorded",
         "(error \"e\" 1 1) (debug \"after\" (int 1))",
         "X",
         false,
         {"commit"},
         0},
        {"error stops", "(error \"e\" 1 1)", "X", true, {"rollback", "rollback"}, 1},
        {"fatal stops", "(error \"e\" 2 2)", "X", false, {"rollback", "rollback"}, 2},
        {"fatal in a nested list",
         "(block (block (error \"e\" 3 2)))",
         "X",
         false,
         {"rollback", "rollback", "rollback", "rollback"},
         3},
        {"warning never stops", "(error \"e\" 4 0)", "X", true, {"commit"}, 0},
        {"unnamed run never commits: it rolls back",
         "(debug \"\" (int 1))",
         "",
         false,
         {"rollback"},
         0},
        {"unnamed run that stops", "(error \"e\" 1 1)", "", true, {"rollback", "rollback"}, 1},
        {"callee fatal in a call over collections",
         "",
         "X",
         false,
         // The callee's list, the calling list, the run.
         {"rollback", "rollback", "rollback"},
         5},
        {"a division by zero in the main body stops the run and rolls back",
         "(debug \"\" (div (int 1) (int 0)))",
         "X",
         true,
         {"rollback"},
         2030},
        {"an enclosing list rolls back for it too",
         "(block (debug \"\" (div (int 1) (int 0))))",
         "X",
         true,
         {"rollback", "rollback"},
         2030},
        {"a division by zero recorded: the run completes and commits",
         "(debug \"\" (div (int 1) (int 0)))",
         "X",
         false,
         {"commit"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body = c.body;
        if (body.empty()) {
            body =
                fill + fill +
                "(callover proc \"each\" (args (collection (dot (m \"a\" 0 3) (var (m \"source\" "
                "0 2))))) (targets) (types) (sources 0)) (debug \"after\" (int 1))";
        }
        // The entry that runs is "main" followed by the input name, so input "X" needs "mainX" and
        // an unnamed run needs "main".
        Load(body, entries, c.input[0] ? std::string("main") + c.input : "main");
        seams_.calls.clear();
        Run(c.input, c.stopOnError);
        EXPECT_EQ(seams_.calls, c.calls);
        if (c.stoppedBy) {
            // ASSERT, because the next line dereferences the pointer.
            ASSERT_TRUE(stopped);
            EXPECT_EQ(stopped->getErrorNumber(), c.stoppedBy);
        } else {
            EXPECT_FALSE(stopped);
        }
    }
}

// A check of the finished output runs after the body and before the
// transactions end: what it throws stops the run, which rolls back; what it
// records are errors of a run that still completes and commits.
TEST_F(RunTest, TheOutputCheckRunsBeforeTheTransactionsEnd) {
    Load("(debug \"body\" (int 1))", "", "mainX");
    QuorTargetOffsetContext source("Source", 0), target("Target", 0);
    std::vector<std::string> order;
    // Writes a marker and then moves over the seam calls made since the previous marker. A call
    // listed behind "check" would have happened before the check ran, and one behind "end" after
    // it.
    auto watch = [this, &order](const char* what) {
        order.push_back(what);
        for (const std::string& call : seams_.calls)
            order.push_back(call);
        seams_.calls.clear();
    };

    seams_.calls.clear();
    // Set by hand because this test calls run itself, to pass the check, and so bypasses the
    // fixture's Run.
    program_->getRunState().setStopOnError(true);
    bool thrown = false;
    try {
        program_->run(&source, &target, "X", [&](QuorRunState& state) {
            watch("check");
            const QuorException refused(1015, u"refused", ES_Error);
            // With severity ES_Error the answer depends on stopOnError: the first run throws here,
            // the second goes on and records the error.
            if (state.stopsRun(refused)) throw refused;
            state.addError(refused);
        });
    } catch (const QuorException& e) {
        thrown = true;
        EXPECT_EQ(e.getErrorNumber(), 1015);
    }
    watch("end");
    EXPECT_TRUE(thrown);
    // Nothing stands between "check" and "end", so no transaction had ended when the check was
    // called.
    EXPECT_EQ(order, (Calls{"check", "end", "rollback"}));
    // The body's output is already in the log, which shows that the check came after it.
    EXPECT_EQ(program_->getRunState().getLog(), u"body 1\n");

    order.clear();
    program_->getRunState().setStopOnError(false);
    program_->run(&source, &target, "X", [&](QuorRunState& state) {
        watch("check");
        const QuorException refused(1015, u"refused", ES_Error);
        if (state.stopsRun(refused)) throw refused;
        state.addError(refused);
    });
    watch("end");
    EXPECT_EQ(order, (Calls{"check", "end", "commit"}));
    EXPECT_EQ(Errors(), std::vector<int>{1015});
}

// Only "main" is declared, so input "837" looks for "main837" and fails with 2023. No statement
// list was entered, which is why there is one rollback, the run's own.
TEST_F(RunTest, MissingEntryStopsBeforeAnythingRuns) {
    Load("(debug \"ran\" (int 1))");
    seams_.calls.clear();
    EXPECT_EQ(Run("837"), u"");
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->getErrorNumber(), 2023);
    EXPECT_EQ(stopped->getSeverity(), ES_Fatal);
    EXPECT_EQ(seams_.calls, Calls{"rollback"});
    // The run state is reset at the start of every run.
    EXPECT_EQ(Run(""), u"ran 1\n");
    // Run a second time to show that the log starts empty again instead of growing to two lines.
    EXPECT_EQ(Run(""), u"ran 1\n");
}

// Linking stops at the first name it cannot resolve ("a" sorts before
// "main"), so nothing of "main" is linked: its lists still report to the run
// in progress, and its calls fail in order instead of dereferencing nothing.
TEST_F(RunTest, ProgramsWhoseLinkingStoppedEarlyRunInOrder) {
    // "p" and "f" are both declared, yet their calls stay unresolved, because linking already
    // stopped at "nowhere" in "a".
    Load("(debug \"x\" (int 1)) (error \"e\" 1 1) (pcall \"p\") (debug \"y\" (call \"f\"))",
         "(entry \"a\" (procedure \"a\" 0 (texts) (params) (pcall \"nowhere\")))"
         "(entry \"p\" (procedure \"p\" 0 (texts) (params) (empty)))"
         "(entry \"f\" (function \"f\" \"int\" (texts) (params) (int 1)))");
    // "y" is missing from the log because its value comes from the failed call. The errors come in
    // statement order: the program's own 1, then 3999 for "p" and 3999 for "f".
    EXPECT_EQ(Run(), u"x 1\n");
    EXPECT_EQ(Errors(), (std::vector<int>{1, 3999, 3999}));
    EXPECT_EQ(program_->getRunState().getError(1).getMessage(),
              u"\"p\" was not resolved to a procedure when the program was linked");
    EXPECT_FALSE(stopped);
}

// ---- DOM errors ------------------------------------------------------------------

namespace {

// A document context whose every step fails in the DOM layer.
class FailingDocument : public QuorOffsetContext {
public:
    explicit FailingDocument(std::u16string description)
        : QuorOffsetContext("Document", 0), description_(std::move(description)) {}
    // Neither override returns a value; that is allowed because fail() is declared noreturn and
    // leaves by throwing.
    QuorReferentPtr getReferent(const QuorMoniker&) override { fail(); }
    bool optionalFieldExists(const QuorMoniker&) override { fail(); }

private:
    [[noreturn]] void fail() {
        throw platform::xmldom::DomError(description_, platform::xmldom::kResultFail);
    }
    std::u16string description_;
};

} // namespace

TEST_F(RunTest, DomErrorsBecome2053) {
    // Reading source.x is the step that reaches the document and fails; the second debug shows
    // whether the run went on.
    Load("(debug \"\" (dot (m \"x\" 0 1) (var (m \"source\" 0 2)))) (debug \"after\" (int 1))");
    FailingDocument document(u"node gone");
    EXPECT_EQ(Run("", false, &document), u"after 1\n");
    ASSERT_EQ(Errors(), std::vector<int>{2053});
    EXPECT_EQ(program_->getRunState().getError(0).getMessage(),
              u"Unexpected XML DOM error occured: node gone");
    EXPECT_EQ(program_->getRunState().getError(0).getSeverity(), ES_Error);
    EXPECT_FALSE(stopped);

    // The same program with stopOnError on: the failing statement is the first, so nothing reaches
    // the log.
    EXPECT_EQ(Run("", true, &document), u"");
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->getErrorNumber(), 2053);
    EXPECT_EQ(stopped->getMessage(), u"Unexpected XML DOM error occured: node gone");

    // Without a description the result code speaks.
    FailingDocument silent(u"");
    // The empty description makes the message fall back on the result code, printed in
    // hexadecimal.
    Run("", false, &silent);
    ASSERT_EQ(Errors(), std::vector<int>{2053});
    EXPECT_EQ(program_->getRunState().getError(0).getMessage(),
              u"Unexpected XML DOM error occured: DOM operation failed with result 0x80004005");
}

// ---- globals across runs ---------------------------------------------------------

TEST_F(RunTest, HostInitialAndFinalValuesOfGlobals) {
    // Slot -1 marks a global instead of a local of the frame.
    const std::string g = "(var (m \"g\" -1 1))";
    // The value is logged before it is raised by one, so the log shows what the run started with
    // and the final value is one higher. "mainY" assigns 100 and then stops with a fatal error.
    Load("(debug \"g\" " + g + ") (assign " + g + " (add " + g + " (int 1)))",
         "(entry \"mainY\" (procedure \"mainY\" 0 (texts) (params (m \"s\" 0 2) (m \"t\" 1 2)) "
         "(assign " +
             g + " (int 100)) (error \"stop\" 9 2)))",
         "mainX", "(globals (global \"g\" \"int\" (int 1)))");
    // Stays valid for the whole test because Load is not called again.
    QuorGlobalsCollection& globals = *program_->getGlobals();

    EXPECT_EQ(Run("X"), u"g 1\n");
    EXPECT_EQ(globals.getFinalValue("g")->getInt(), 2);
    // The initialiser's value is kept: the final value does not feed back.
    EXPECT_EQ(Run("X"), u"g 1\n");

    // The global is declared as int, so a double is refused even though 2.0 is a whole number.
    EXPECT_FALSE(globals.setGlobal("g", QuorValueObject(2.0)));
    EXPECT_TRUE(globals.setGlobal("g", QuorValueObject(int32_t(7))));
    EXPECT_EQ(Run("X"), u"g 7\n");
    EXPECT_EQ(Run("X"), u"g 7\n");
    // 7 from the host plus 1; the final value does not replace the host value either, since both
    // runs before this started at 7.
    EXPECT_EQ(globals.getFinalValue("g")->getInt(), 8);

    // A run that throws leaves the final value of the run before.
    Run("Y");
    // Still 8 below and not 100: what the stopped run assigned is not taken over as a final value.
    ASSERT_TRUE(stopped);
    EXPECT_EQ(globals.getFinalValue("g")->getInt(), 8);

    // Without a host value the initialiser counts again: the run starts at 1 and ends at 2.
    globals.clearHostValues();
    EXPECT_EQ(Run("X"), u"g 1\n");
    EXPECT_EQ(globals.getFinalValue("g")->getInt(), 2);
}

// Adding an int to the string "a" fails with 2040. That stops the run although stopOnError is off,
// and the second run has to fail alike: a failed initialiser must not leave the global looking
// initialised.
TEST_F(RunTest, FailingInitialiserOfAGlobalStopsTheRunAndIsRetried) {
    Load("(debug \"g\" (var (m \"g\" -1 1)))", "", "mainX",
         "(globals (global \"g\" \"int\" (add (string \"a\") (int 1))))");
    Run("X");
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->getErrorNumber(), 2040);
    Run("X");
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->getErrorNumber(), 2040);
}

// ---- recursion -------------------------------------------------------------------

TEST_F(RunTest, FunctionDepthIsCountedPerNestingNotPerRun) {
    // "f" calls itself without end, while "g" counts its argument down to 0 and then gives 42.
    Load("(debug \"\" (call \"f\" (int 0))) (debug \"ok\" (call \"g\" (int 5)))",
         "(entry \"f\" (function \"f\" \"int\" (texts) (params (m \"n\" 0 1)) "
         "(call \"f\" (add (var (m \"n\" 0 1)) (int 1)))))"
         "(entry \"g\" (function \"g\" \"int\" (texts) (params (m \"n\" 0 1)) "
         "(cond (gt (var (m \"n\" 0 1)) (int 0)) (call \"g\" (sub (var (m \"n\" 0 1)) (int 1))) "
         "(int 42))))");
    // After the runaway recursion fails, the count is back at zero, so the
    // next calls (in this run and the next) work.
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(Run(), u"ok 42\n");
        // One error for the whole runaway call, not one for each level it unwinds.
        ASSERT_EQ(Errors(), std::vector<int>{2022});
        EXPECT_EQ(program_->getRunState().getError(0).getMessage(),
                  u"Maximum recursion depth exceeded in function \"f\"");
    }
    // A limit of 3 allows three nested function calls and not four.
    SetMaxRecursionDepth(3);
    // g(2) calls g(1) and g(0), three nested calls, which fit the limit; g(3) needs a fourth and
    // fails with 2022.
    Load("(debug \"three\" (call \"g\" (int 2))) (debug \"four\" (call \"g\" (int 3)))",
         "(entry \"g\" (function \"g\" \"int\" (texts) (params (m \"n\" 0 1)) "
         "(cond (gt (var (m \"n\" 0 1)) (int 0)) (call \"g\" (sub (var (m \"n\" 0 1)) (int 1))) "
         "(int 42))))");
    EXPECT_EQ(Run(), u"three 42\n");
    EXPECT_EQ(Errors(), std::vector<int>{2022});
    // The limit is not tied to the program, so it has to be put back for later tests. The checks
    // since it was lowered are EXPECTs, because a failing ASSERT would leave the test before this
    // line.
    SetMaxRecursionDepth(kDefaultMaxRecursionDepth);
}

// ---- external modules and message-side targets -----------------------------------

TEST_F(RunTest, ExternalCallsGoThroughTheModuleSeam) {
    const std::string entries =
        "(entry \"ext\" (extfunction \"ext\" \"helvix\" (params (m \"s\" 0 1))))"
        "(entry \"extp\" (extprocedure \"extp\" \"helvix\" (params)))";
    // Slot 2 is passed as a variable, so the recorder gets a reference and sets it to 77; the
    // second debug reads that value back. The procedure is called with two arguments although it
    // declares no parameters, and the seam receives both.
    Load("(debug \"r\" (extcall \"ext\" (var (m \"LOCAL\" 2 1)))) (debug \"v\" (var (m \"LOCAL\" 2 "
         "1))) (xcall \"extp\" (int 1) (int 2))",
         entries);
    seams_.calls.clear();
    EXPECT_EQ(Run(), u"r result\nv 77\n");
    // The unnamed run ends without committing: it rolls back.
    EXPECT_EQ(seams_.calls, (Calls{"function ext 1 helvix", "procedure extp 2 false", "rollback"}));
    EXPECT_EQ(Errors(), std::vector<int>{});

    // Both failures stay recorded errors: the failed function call does not keep the procedure
    // call after it from running.
    seams_.functionFailure = 1;
    seams_.procedureFailure = true;
    Run();
    EXPECT_EQ(Errors(), (std::vector<int>{2033, 2035}));
    seams_.functionFailure = 2;
    Run();
    // An error of the module itself passes on from a function call; a
    // procedure call reports every failure as 2035.
    EXPECT_EQ(Errors(), (std::vector<int>{2005, 2035}));
}

TEST_F(RunTest, ExternalCallOverCollections) {
    // Two elements are appended, so the procedure is called twice with one argument each.
    Load("(assign (index 1 (dot (m \"a\" 0 3) (var (m \"source\" 0 2))) (int 0) append) (int 1))"
         "(assign (index 1 (dot (m \"a\" 0 3) (var (m \"source\" 0 2))) (int 0) append) (int 2))"
         "(callover ext \"extp\" (args (collection (dot (m \"a\" 0 3) (var (m \"source\" 0 2))))) "
         "(targets) (types) (sources 0))",
         "(entry \"extp\" (extprocedure \"extp\" \"helvix\" (params (m \"x\" 0 1))))");
    seams_.calls.clear();
    Run();
    EXPECT_EQ(seams_.calls,
              (Calls{"procedure extp 1 false", "procedure extp 1 false", "rollback"}));
    // With two elements and a procedure that fails each time it is called, the whole statement
    // still records a single 2034.
    seams_.procedureFailure = true;
    Run();
    EXPECT_EQ(Errors(), std::vector<int>{2034});
}

TEST_F(RunTest, SetEncodedGoesToTheMessageSide) {
    Load("(setencoded (dot (m \"seg\" 0 2) (var (m \"target\" 1 2))) (string \"ISA*00\"))");
    seams_.calls.clear();
    Run();
    // The target is named by its path from the context that Run passes in, "Target" and then
    // "seg".
    EXPECT_EQ(seams_.calls, (Calls{"encoded Target.seg ISA*00", "rollback"}));
    EXPECT_EQ(Errors(), std::vector<int>{});
    seams_.acceptEncoded = false;
    Run();
    EXPECT_EQ(Errors(), std::vector<int>{2043});
}

// ---- frames and local repeats ----------------------------------------------------

TEST(FrameTest, SlotsGrowAndLookupsFailInOrder) {
    QuorOffsetContext frame("Program", 3);
    EXPECT_EQ(frame.getChildCount(), 3);
    // Writing to slot 7 of a frame with three grows it to eight; slots 3 to 6 exist from then on
    // but stay empty.
    frame.setReferent(7, QuorReferentPtr(new QuorRefValue(int32_t(4)), true));
    EXPECT_EQ(frame.getChildCount(), 8);
    EXPECT_EQ(frame.getValue(QuorMoniker("LOCAL", 7, 1)).getInt(), 4);
    EXPECT_FALSE(frame.optionalFieldExists(QuorMoniker("LOCAL", 2, 1)));
    // A global's slot is answered with true although this frame has no globals to look in.
    EXPECT_TRUE(frame.optionalFieldExists(QuorMoniker("g", -1, 1)));
    struct Case {
        int32_t index;
        int number;
        int severity;
    };
    // Slot 2 exists but is empty and slot 8 is one past the end; both give the same error. Slot -1
    // asks for a global, which is fatal in a frame that has none.
    for (const Case& c : {Case{2, 2018, 1}, Case{8, 2018, 1}, Case{-1, 2041, 2}}) {
        try {
            frame.getReferent(QuorMoniker("x", c.index, 1));
            ADD_FAILURE() << c.index;
        } catch (const QuorException& e) {
            EXPECT_EQ(e.getErrorNumber(), c.number) << c.index;
            EXPECT_EQ(e.getSeverity(), c.severity) << c.index;
        }
    }
    try {
        // Looking up by bare index instead of by moniker reports missing globals under a number of
        // its own, 2042 instead of 2041.
        frame.getReferent(int32_t(-1));
        ADD_FAILURE();
    } catch (const QuorException& e) {
        EXPECT_EQ(e.getErrorNumber(), 2042);
        EXPECT_EQ(e.getMessage(), u"Global variables not found when looking for child -1");
    }
    // The enumeration covers empty slots too, and names them by position, "#0" to "#7".
    auto monikers = frame.getMonikers();
    int count = 0;
    while (monikers->hasMoreElements()) {
        EXPECT_EQ(monikers->nextElement().getName(), "#" + std::to_string(count));
        ++count;
    }
    EXPECT_EQ(count, 8);
}

TEST(FrameTest, TargetFramesCreateMissingChildrenByType) {
    // The frame starts with one slot, so the lookups at 1 and 2 below must grow it as well as
    // create the child. The moniker's last number picks what is created: 1 a value, 2 a context, 3
    // a repeat.
    QuorTargetOffsetContext frame("pFormals", 1);
    auto value = frame.getReferent(QuorMoniker("v", 0, 1));
    EXPECT_EQ(value->getReferentType(), QR_VALUE);
    EXPECT_TRUE(value->isEmpty());
    EXPECT_EQ(frame.getReferent(QuorMoniker("c", 1, 2))->getName(), "pFormals.c");
    EXPECT_EQ(frame.getReferent(QuorMoniker("r", 2, 3))->getName(), "pFormalsr[]");
    // An existing child is handed back, not replaced.
    EXPECT_EQ(frame.getReferent(QuorMoniker("v", 0, 1)).get(), value.get());
    // Types outside 1 to 3 create nothing and throw. For the name "NO-NAME" the message gives the
    // slot, "#9", instead.
    for (int32_t type : {0, 5, -1}) {
        try {
            frame.getReferent(QuorMoniker("NO-NAME", 9, type));
            ADD_FAILURE() << type;
        } catch (const QuorException& e) {
            EXPECT_EQ(e.getErrorNumber(), 2031);
            EXPECT_EQ(e.getMessage(), u"Invalid Index, when trying to retrieve #9");
        }
    }
}

TEST(FrameTest, LocalRepeats) {
    QuorIndexedCollection repeat("r");
    EXPECT_EQ(repeat.getCapacity(), 5);
    // The count is the highest index written plus one, so index 6 gives 7, with the slots before
    // it left empty.
    repeat.setReferent(6, QuorReferentPtr(new QuorRefValue(int32_t(1)), true));
    EXPECT_EQ(repeat.getCount(), 7);
    EXPECT_EQ(repeat.getCapacity(), 11);
    EXPECT_EQ(repeat.getValue(6).getInt(), 1);
    // A gap that was not filled, the index just past the end and a negative index all fail with
    // the same number.
    for (int32_t index : {0, 7, -1}) {
        try {
            repeat.getReferent(index);
            ADD_FAILURE() << index;
        } catch (const QuorException& e) {
            EXPECT_EQ(e.getErrorNumber(), 2017);
        }
    }
    EXPECT_THROW(repeat.getEncodedValue(), QuorException);

    QuorTargetIndexedCollection target("t");
    // itemAt takes the index and the type to create, numbered as for frames, and names contexts
    // and repeats by their index.
    EXPECT_EQ(target.itemAt(0, 2)->getName(), "t[0]");
    EXPECT_EQ(target.itemAt(1, 3)->getName(), "t[1]");
    EXPECT_EQ(target.itemAt(2, 1)->getReferentType(), QR_VALUE);
    // Unlike a target frame, an unknown type gives an empty pointer instead of throwing, and the
    // count stays at 3.
    EXPECT_FALSE(target.itemAt(3, 9));
    EXPECT_EQ(target.getCount(), 3);
}
