// A temporary practice with the shell's state pointed at it, an options
// record whose CorvixDir is the practice, and insurance options files
// written scrambled by the test's own XOR.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "claims/tables/app_options.h"
#include "testsupport/claims/options_xor.h"
#include "testsupport/claims/shell_fixture.h"

namespace testsupport::claims {

// A valid "[insurance files]" line of 37 columns; `changes` replaces columns
// by number (1 to 37).
inline std::string FileLine(const std::map<int, std::string>& changes = {}) {
    // The position in this list is the column number, counted from 1, so an entry added or removed
    // in the middle renumbers the ones after it for every caller that passes changes.
    std::vector<std::string> columns = {"CARR_MEDICARE",
                                        "NM",
                                        "1",
                                        "2",
                                        "3",
                                        "FILE_END_CRLF",
                                        "_",
                                        "SUBMIT01",
                                        "RECV01",
                                        "NULL",
                                        "TRUE",
                                        "00401",
                                        "ID4",
                                        "__",
                                        "99",
                                        "4",
                                        "4",
                                        "4",
                                        "4",
                                        "4",
                                        "4",
                                        "TRUE",
                                        "TRUE",
                                        "TRUE",
                                        "UB_NSF",
                                        "BBS",
                                        "UBMCARE",
                                        "X",
                                        "F",
                                        "7",
                                        "0",
                                        "0",
                                        "0",
                                        "0",
                                        "1",
                                        "2",
                                        "4"};
    // {{2, "TX"}} replaces "NM" at index 1. Column 0 or 38 makes at() throw instead of writing
    // outside the list. A value holding a comma would shift the columns after it.
    for (const auto& [column, value] : changes)
        columns.at(static_cast<size_t>(column - 1)) = value;
    std::string line;
    // The comma goes before each column but the first, so 37 columns get 36 commas. No line end is
    // added; the caller supplies it.
    for (size_t i = 0; i < columns.size(); ++i)
        line += (i ? "," : "") + columns[i];
    return line;
}

// Tests derive from this to run with options_ registered as the program's options. They can write
// an options file with PutOptions, using FileLine for its lines, and read the prompter's texts
// through Boxes.
class InsuranceFixture : public ShellFixture {
protected:
    void SetUp() override {
        // The base set-up goes first, so that dir_ is read only after it has run.
        ShellFixture::SetUp();
        options_.CorvixDir = dir_ + "/";
        options_.DataDir = dir_ + "/";
        options_.PaperVsNotify = corvix::kPaperPaper;
        // The address of a member is handed over, so the registration must not outlast the
        // fixture; TearDown ends it.
        corvix::SetAppOptions(&options_);
    }
    void TearDown() override {
        // Undoes SetUp in reverse order: the options are withdrawn while options_ and the base
        // fixture's state still exist.
        corvix::SetAppOptions(nullptr);
        ShellFixture::TearDown();
    }
    void PutOptions(const std::string& plain, const std::string& name = "insUb92.opt") {
        // Tests pass readable text and the file gets the scrambled bytes. XOR with the same key is
        // its own inverse, so applying XorScramble to the file's content gives the plain text
        // back.
        Put(name, XorScramble(plain));
    }
    std::vector<std::string> Boxes() const { return prompter_.Texts(); }

    corvix::CAppOptions options_;
};

} // namespace testsupport::claims
