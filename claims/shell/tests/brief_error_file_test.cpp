#include "claims/shell/brief_error_file.h"

#include <climits>
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "claims/shell/file_utils.h"
#include "claims/shell/run_messages.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using testsupport::claims::ShellFixture;
namespace fs = platform::fs;

struct Fields {
    std::string number, box, line, page, account;
    int32_t pageIndex;

    bool operator==(const Fields&) const = default;
};

void PrintTo(const Fields& f, std::ostream* os) {
    *os << "{" << f.number << "|" << f.box << "|" << f.line << "|" << f.page << "|" << f.account
        << "|" << f.pageIndex << "}";
}

Fields ReadAll(std::string_view line) {
    Fields f;
    ReadBriefErrorNumber(line, f.number);
    ReadBriefBox(line, f.box);
    ReadBriefLineNumber(line, f.line);
    ReadBriefPage(line, f.page);
    ReadBriefAccount(line, f.account);
    f.pageIndex = ReadBriefPageIndex(line);
    return f;
}

TEST(BriefErrorReaders, WrittenLinesReadBack) {
    struct Case {
        int number;
        const char* message;
        const char* account;
        const char* label;
        uint32_t claimNumber;
        const char* bytes; // counted by hand from the column table
        Fields read;
    } cases[] = {
        // Box, line and page from a full label; the raw fields keep their
        // padding, the readers trim it.
        {42,
         "Bad code",
         "A1",
         "42 Line 3 on pg 2",
         0,
         " 0042 42 L 3  2  Bad code                           A1                 "
         "09/01-09/03/01    0\n",
         {"0042", "42 L", "3", "2", "A1", 1}},
        // No "Line" and no "pg": both fields blank, the page reads as 1 and
        // the index is the claim's position.
        {7,
         "Missing",
         "B2",
         "60",
         5,
         " 0007 60         Missing                            B2                 "
         "09/01-09/03/01    5\n",
         {"0007", "60", "", "1", "B2", 5}},
        // The claim's first page is the 15th of the file (index 14); page 3
        // of the claim is index 16.
        {4203,
         "Page three",
         "C3",
         "39a Line 12 on pg 3",
         14,
         " 4203 39a  12 3  Page three                         C3                 "
         "09/01-09/03/01    14\n",
         {"4203", "39a", "12", "3", "C3", 16}},
        // A message over 34 characters and an account over 18 are cut.
        {1,
         "0123456789012345678901234567890123456789",
         "ACCOUNT-0123456789XYZ",
         "4 Line 1",
         2,
         " 0001 4 Li 1     0123456789012345678901234567890123 ACCOUNT-0123456789 "
         "09/01-09/03/01    2\n",
         {"0001", "4 Li", "1", "1", "ACCOUNT-0123456789", 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string line = FormatBriefErrorLine(c.number, c.message, c.account, "09/01-09/03/01",
                                                c.label, c.claimNumber);
        EXPECT_EQ(line, c.bytes);
        EXPECT_EQ(ReadAll(line), c.read);
    }
}

TEST(BriefErrorReaders, ShortAndOddLines) {
    struct Case {
        std::string line;
        Fields read;
    } cases[] = {
        // Nothing past the end of the line is read.
        {"", {"", "", "", "1", "", 0}},
        {" 00", {"00", "", "", "1", "", 0}},
        {" 0012 42 L", {"0012", "42 L", "", "1", "", 0}},
        {" 0012 42 L 3  2 ", {"0012", "42 L", "3", "2", "", 1}},
        {" 0012 42 L 3  2  m" + std::string(34, ' ') + "ACC", {"0012", "42 L", "3", "2", "ACC", 1}},
        // A position of eleven digits keeps its first nine; digits stop at
        // the first non-digit.
        {" 0001 4    1  2  " + std::string(72, ' ') + "12345678901",
         {"0001", "4", "1", "2", "", 123456790}},
        {" 0001 4    1  2  " + std::string(72, ' ') + "77x9", {"0001", "4", "1", "2", "", 78}},
        // A page that is not a number counts as 0: the position alone.
        {" 0001 4    1  ab " + std::string(72, ' ') + "30", {"0001", "4", "1", "ab", "", 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ReadAll(c.line), c.read);
    }
}

TEST(DailyBriefFileName, FromSummaryPath) {
    struct Case {
        const char* summary;
        const char* expected;
    } cases[] = {
        {"/data/claims/cvx/ub092601.sum", "/data/claims/cvx/eu092601.brf"},
        {"/data/claims/cvx/ub092601.sut", "/data/claims/cvx/eu092601.but"},
        {"/data/claims/cvx/ub092601.s03", "/data/claims/cvx/eu092601.b03"},
        {"c:\\corvix\\claims\\cvx\\ub092601.sum", "c:\\corvix\\claims\\cvx\\eu092601.brf"},
        {"ub1231.sum", "eu1231.brf"},
        {"x.sum", "eu.brf"},
    };
    for (const auto& c : cases) {
        std::string out;
        GetDailyBriefFileName(c.summary, out);
        EXPECT_EQ(out, c.expected) << c.summary;
    }
    std::string untouched = "kept";
    GetDailyBriefFileName("", untouched);
    EXPECT_EQ(untouched, "kept");
}

class DailyBriefFile : public ShellFixture {
protected:
    // The brief error file the edit messages keep open, as a run holds it.
    KeptBriefErrorFile kept_;

    // One input's brief error file, written as the run writes it.
    void WriteBrief(const char* name, const std::vector<std::string>& lines) {
        SetCurrentInputFile(name, ".txt");
        fs::TextFile file;
        ASSERT_TRUE(OpenBriefErrorFile(file, "w", kept_));
        for (const auto& line : lines)
            file.Write(line);
        CloseBriefErrorFile(file);
    }
};

TEST_F(DailyBriefFile, InputsAppendedAndReadBack) {
    const std::string line1 =
        FormatBriefErrorLine(42, "Bad code", "A1", "09/01-09/03/01", "42 Line 3 on pg 2", 0);
    const std::string line2 =
        FormatBriefErrorLine(4203, "Page three", "C3", "09/01-09/03/01", "39a Line 12 on pg 3", 14);
    WriteBrief("bills", {line1, line2});
    AppendDailyBriefFile(kept_, "bills", ".txt", {0, 1874, 3748});
    // An input without claims: no brief file was ever made.
    AppendDailyBriefFile(kept_, "empty", ".txt", {});
    // An input whose claims raised no message: its brief file is empty.
    WriteBrief("clean", {});
    AppendDailyBriefFile(kept_, "clean", ".nsf", {0});

    // The day's file keeps the case it was written in; the per-input
    // files are upper-cased by the checked open.
    EXPECT_TRUE(Has("claims/cvx/eu090101.brf"));
    EXPECT_TRUE(Has("claims/cvx/BILLS.BRF"));
    const std::string claims = Path("claims/");
    const std::string expected =
        "[file]\r\n" + claims +
        "bills.txt\r\n[claimlist]\r\n0\r\n1874\r\n3748\r\n"
        "[endclaimlist]\r\n[errorlist]\r\n"
        " 0042 42 L 3  2  Bad code                           A1                 "
        "09/01-09/03/01    0\r\n"
        " 4203 39a  12 3  Page three                         C3                 "
        "09/01-09/03/01    14\r\n"
        "[file]\r\n" +
        claims +
        "empty.txt\r\n[claimlist]\r\n"
        "[endclaimlist]\r\n[errorlist]\r\n"
        "[file]\r\n" +
        claims +
        "clean.nsf\r\n[claimlist]\r\n0\r\n"
        "[endclaimlist]\r\n[errorlist]\r\n";
    EXPECT_EQ(Read("claims/cvx/eu090101.brf"), expected);

    std::vector<std::string> paths, lists;
    ReadDailyBriefFile(paths, lists, DailyBriefFilePath());
    EXPECT_EQ(paths, (std::vector<std::string>{claims + "bills.txt", claims + "empty.txt",
                                               claims + "clean.nsf"}));
    EXPECT_EQ(lists, (std::vector<std::string>{"0 1874 3748 ", "", "0 "}));

    // The readers find the day's file in either case.
    ReadDailyBriefFile(paths, lists, Path("claims/cvx/EU090101.BRF"));
    EXPECT_EQ(paths.size(), 3u);

    SetCurrentInputFile("bills", ".txt");
    RemoveBriefErrorFile(kept_);
    RemoveDailyBriefFile(kept_);
    EXPECT_FALSE(Has("claims/cvx/BILLS.BRF"));
    EXPECT_FALSE(Has("claims/cvx/eu090101.brf"));
    // Deleting them again is nothing to do.
    RemoveBriefErrorFile(kept_);
    RemoveDailyBriefFile(kept_);
    EXPECT_EQ(prompter_.History().size(), 0u);
}

TEST_F(DailyBriefFile, FailuresLoseNothingElse) {
    // The day's file cannot be opened: nothing is written, nothing reported.
    WriteBrief("bills", {FormatBriefErrorLine(1, "m", "a", "d", "1", 0)});
    fs::SetFaultHook([](fs::Op op, const std::string& path) {
        return op == fs::Op::Open && path.find("eu090101") != std::string::npos ? ENOSPC : 0;
    });
    AppendDailyBriefFile(kept_, "bills", ".txt", {0});
    fs::SetFaultHook(nullptr);
    EXPECT_FALSE(Has("claims/cvx/eu090101.brf"));

    // The input's brief file cannot be read: the block ends after
    // "[errorlist]".
    fs::SetFaultHook([](fs::Op op, const std::string& path) {
        return op == fs::Op::Open && path.find("BILLS.BRF") != std::string::npos ? EIO : 0;
    });
    AppendDailyBriefFile(kept_, "bills", ".txt", {0});
    fs::SetFaultHook(nullptr);
    EXPECT_EQ(Read("claims/cvx/eu090101.brf"), "[file]\r\n" + Path("claims/") +
                                                   "bills.txt\r\n[claimlist]\r\n0\r\n"
                                                   "[endclaimlist]\r\n[errorlist]\r\n");

    // A day's file that cannot be opened leaves one empty entry each.
    std::vector<std::string> paths{"x", "y"}, lists{"z"};
    ReadDailyBriefFile(paths, lists, Path("claims/cvx/missing.brf"));
    EXPECT_EQ(paths, std::vector<std::string>{""});
    EXPECT_EQ(lists, std::vector<std::string>{""});
}

TEST_F(DailyBriefFile, ReaderSkipsWhatIsNotABlockHead) {
    // Error lines, unknown heads and a claim list cut off by the end of the
    // file; a "[file]" head with nothing after it gives an empty path.
    Put("claims/cvx/day.brf", "[file]\r\n/a/one.txt\r\n[claimlist]\r\n10\r\n20\r\n"
                              "[endclaimlist]\r\n[errorlist]\r\n 0001 [x]  line\r\n"
                              "[other]\r\n[file]\r\n/a/two.txt\r\n[claimlist]\r\n30\r\n");
    std::vector<std::string> paths, lists;
    ReadDailyBriefFile(paths, lists, Path("claims/cvx/day.brf"));
    EXPECT_EQ(paths, (std::vector<std::string>{"/a/one.txt", "/a/two.txt"}));
    EXPECT_EQ(lists, (std::vector<std::string>{"10 20 ", "30 "}));

    Put("claims/cvx/tail.brf", "[file]\r\n");
    ReadDailyBriefFile(paths, lists, Path("claims/cvx/tail.brf"));
    EXPECT_EQ(paths, std::vector<std::string>{""});
    EXPECT_EQ(lists, std::vector<std::string>{""});
}

TEST_F(DailyBriefFile, EditMessagesKeepTheBriefFileOpen) {
    int opens = 0;
    bool failOpen = false;
    fs::SetFaultHook([&](fs::Op op, const std::string& path) {
        if (op != fs::Op::Open || path.find(".BRF") == std::string::npos) return 0;
        ++opens;
        return failOpen ? ENOSPC : 0;
    });
    const std::string a = FormatBriefErrorLine(1, "first", "A1", "d", "10", 0);
    const std::string b = FormatBriefErrorLine(2, "second", "A1", "d", "10", 0);
    const std::string c = FormatBriefErrorLine(3, "third", "A2", "d", "10", 5);
    auto crlf = [](std::string line) { return line.replace(line.size() - 1, 1, "\r\n"); };

    // The edit engine creates the input's file; a first message that cannot
    // open it is lost to the brief file only, and the next one tries again.
    WriteBrief("bills", {});
    failOpen = true;
    ReportBriefErrorLine(kept_, 1, "lost", "A1", "d", "10", 0);
    failOpen = false;
    ReportBriefErrorLine(kept_, 1, "first", "A1", "d", "10", 0);
    ReportBriefErrorLine(kept_, 2, "second", "A1", "d", "10", 0);
    EXPECT_EQ(opens, 3); // "w", the failed "a", one "a" for both lines
    // Each line is on disk as soon as it is written.
    EXPECT_EQ(Read("claims/cvx/BILLS.BRF"), crlf(a) + crlf(b));

    // Another input gets its own file.
    WriteBrief("other", {});
    ReportBriefErrorLine(kept_, 3, "third", "A2", "d", "10", 5);
    EXPECT_EQ(Read("claims/cvx/OTHER.BRF"), crlf(c));
    EXPECT_EQ(Read("claims/cvx/BILLS.BRF"), crlf(a) + crlf(b));

    // The same input started again is created empty, and the next lines land
    // in the new file.
    WriteBrief("other", {});
    EXPECT_EQ(Read("claims/cvx/OTHER.BRF"), "");
    ReportBriefErrorLine(kept_, 1, "first", "A1", "d", "10", 0);
    AppendDailyBriefFile(kept_, "other", ".txt", {0});
    EXPECT_EQ(Read("claims/cvx/OTHER.BRF"), crlf(a));
    const std::string daily = Read("claims/cvx/eu090101.brf");
    EXPECT_EQ(daily.substr(daily.size() - crlf(a).size()), crlf(a));

    // Deleting it closes it first: a later message makes a new file.
    RemoveBriefErrorFile(kept_);
    EXPECT_FALSE(Has("claims/cvx/OTHER.BRF"));
    ReportBriefErrorLine(kept_, 2, "second", "A1", "d", "10", 0);
    EXPECT_EQ(Read("claims/cvx/OTHER.BRF"), crlf(b));
    fs::SetFaultHook(nullptr);
    CloseKeptBriefErrorFile(kept_);
}

// A claim's repeated messages, in turns and each differing from the one
// before it in one input only: every line as printf writes its inputs, so a
// line kept from an earlier message is given only for the same inputs.
TEST_F(DailyBriefFile, RepeatedMessagesGiveTheLinesOfTheirOwnInputs) {
    struct Message {
        int number;
        std::string message, account, dates, label;
        uint32_t claim;
    };
    const Message base{620, "Invalid Statement Through (Box 6b)", "ACCT1", "06/01-05/30/04", "6b",
                       3};
    std::vector<Message> messages = {base, base};
    messages[1].number = 621;
    messages.push_back(base);
    messages.push_back(messages[1]);
    const auto changed = [&](auto change) {
        Message m = base;
        change(m);
        messages.push_back(m);
        messages.push_back(base);
    };
    changed([](Message& m) { m.number = 6200; });
    changed([](Message& m) { m.message = "Invalid Statement From (Box 6a)"; });
    changed([](Message& m) { m.account = "ACCT2"; });
    changed([](Message& m) { m.dates = "06/01-06/03/04"; });
    changed([](Message& m) { m.label = "42 Line 2"; });
    changed([](Message& m) { m.claim = 4; });
    // Five other messages between two of the same.
    for (int i = 0; i < 5; ++i)
        changed([i](Message& m) { m.number = 700 + i; });
    messages.push_back(base);

    WriteBrief("bills", {});
    std::string want;
    for (const Message& m : messages) {
        ReportBriefErrorLine(kept_, m.number, m.message, m.account, m.dates, m.label, m.claim);
        const size_t at = m.label.find("Line ");
        const std::string line =
            at == std::string::npos ? std::string() : m.label.substr(at + 5, 2);
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      " %-4.4d %-4.4s %-2.2s %-2.2s %-34.34s %-18.18s %-17.17s %u\r\n", m.number,
                      m.label.c_str(), line.c_str(), "", m.message.c_str(), m.account.c_str(),
                      m.dates.c_str(), m.claim);
        want += buf;
    }
    CloseKeptBriefErrorFile(kept_);
    EXPECT_EQ(Read("claims/cvx/BILLS.BRF"), want);
}

// The brief error line and the .gce entry's head against printf's own
// writing of their formats, over numbers of every width and sign and texts
// empty, short, at their column, past it and ended early by a NUL.
TEST(EditReportLines, ColumnsAsPrintfWritesThem) {
    using namespace std::string_view_literals;
    const int numbers[] = {0,       7,  42,  999,    1410,    4510,   12345,
                           1234567, -1, -12, -12345, INT_MAX, INT_MIN};
    const std::string_view texts[] = {""sv,
                                      "A"sv,
                                      "42 Line 3 on pg 2"sv,
                                      "Line 7"sv,
                                      "ACCOUNT-NUMBER-16"sv,
                                      "AB\0CD"sv,
                                      "Invalid Revenue Code (Box 42 Line 12 pg 3). Far too long"sv};
    const uint32_t claims[] = {0, 5, 4294967295u};
    const auto cut = [](std::string_view v, size_t width) {
        const size_t nul = v.find('\0');
        if (nul != std::string_view::npos) v = v.substr(0, nul);
        return std::string(v.substr(0, width));
    };
    const auto after = [&](std::string_view label, std::string_view marker) {
        const size_t at = label.find(marker);
        return at == std::string_view::npos ? std::string_view() : label.substr(at + marker.size());
    };
    size_t checked = 0;
    for (int number : numbers)
        for (std::string_view text : texts)
            for (uint32_t claim : claims) {
                const std::string_view label = text, message = text, account = text, dates = text;
                char want[512];
                std::snprintf(want, sizeof want,
                              " %-4.4d %-4.4s %-2.2s %-2.2s %-34.34s %-18.18s %-17.17s %u\n",
                              number, cut(label, 4).c_str(), cut(after(label, "Line "), 2).c_str(),
                              cut(after(label, "pg "), 2).c_str(), cut(message, 34).c_str(),
                              cut(account, 18).c_str(), cut(dates, 17).c_str(), claim);
                EXPECT_EQ(FormatBriefErrorLine(number, message, account, dates, label, claim),
                          std::string(want))
                    << number << " [" << text << "] " << claim;

                for (bool warning : {false, true}) {
                    std::snprintf(want, sizeof want,
                                  "%sU%4.4d Acct:%-16.16sName:%-17.17s Date Svc:%-14.14s\n",
                                  warning ? "WARN :" : "ERROR:", number, cut(account, 16).c_str(),
                                  cut(text, 17).c_str(), cut(dates, 14).c_str());
                    char buf[160];
                    EXPECT_EQ(FormatEditHeaderLine(buf, number, account, text, dates, warning),
                              std::string_view(want))
                        << number << " [" << text << "] " << warning;
                }
                ++checked;
            }
    EXPECT_EQ(checked, std::size(numbers) * std::size(texts) * std::size(claims));
}

} // namespace
} // namespace corvix
