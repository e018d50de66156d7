// Loading the word sets of address.list.
#include <cstdio>
#include <exception>
#include <string>

#include "claims/address/address_parser.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/option_file_reader.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/fs/fs.h"

namespace corvix {
namespace {

std::string ProblemReadingText(const std::string& description, const std::string& path,
                               const char* what) {
    return "Problem reading " + description + " file '" + path + "' Error: " + what + "\n";
}

} // namespace

CAddressParser::CAddressParser(std::string fileName, std::string description)
    : description_(std::move(description)), fileName_(std::move(fileName)) {}

CAddressParser::~CAddressParser() {
    ClearAbbreviations();
}

void CAddressParser::ClearAbbreviations() {
    poBox_.RemoveAll();
    street_.RemoveAll();
    directions_.RemoveAll();
    suite_.RemoveAll();
}

// An exact match against a whole list entry. FindPoBox passes one to three tokens joined by single
// blanks, so "P.O. BOX 12" is tried whole and then as "P.O. BOX". An entry holding a comma or a
// double blank cannot match such a phrase.
bool CAddressParser::IsPoBoxAbbreviation(std::string_view phrase) const {
    return poBox_.Contains(phrase);
}

// Writes to the log when one is open, and otherwise shows the text to the user, so a null or
// closed log does not lose the message.
void CAddressParser::Report(ProcessLog* log, const std::string& text) const {
    if (log != nullptr && log->IsOpen()) {
        log->Write(text);
        return;
    }
    // The box shows the text without the line end meant for the log.
    std::string shown = text;
    StripNewline(shown);
    ShellPrompter().Inform(shown);
}

namespace {

// One section into its set: sized once to the section's line count, then
// filled with every non-empty line, kept exactly as written.
bool LoadSection(COptionFileReader& reader, std::string_view section, CAbbreviationSet& set,
                 std::string& errorText, const std::string& description, const std::string& path) {
    try {
        const int lines = reader.CountSectionLines(section);
        // A missing or empty section fails the load without setting errorText; only an exception
        // fills it in.
        if (lines <= 0) return false;
        // Sizing also empties the set, so it has to come before the first Insert.
        set.InitHashTable(CAbbreviationSet::HashTableSizeFor(static_cast<unsigned>(lines)));
        if (!reader.FindSection(section)) return false;
        for (;;) {
            std::string line = reader.ReadLine();
            // The end marker is compared with the line as read, before trimming can change it.
            if (line == kOptionFileEnd) break;
            TrimBlanks(line);
            // The header of the next section ends this one. Testing after the trim lets an
            // indented header count too.
            if (!line.empty() && line.front() == '[') break;
            if (!line.empty()) set.Insert(line);
        }
        return true;
    } catch (const std::exception& e) {
        // The exception stops here and becomes a false return; lines inserted before it stay in
        // the set.
        errorText = ProblemReadingText(description, path, e.what());
        return false;
    }
}

} // namespace

// Returns true only when all four sections load, in the order below. A failure partway leaves the
// sets already filled in place, so IsPoBoxAbbreviation can still match after a false return.
bool CAddressParser::LoadAddressAbbreviation(std::string_view directory, bool zipped,
                                             ProcessLog* log) {
    errorText_.clear();
    listPath_ = JoinDirName(directory, fileName_);
    try {
        if (!platform::fs::Exists(listPath_)) {
            errorText_ = "Cannot find " + description_ + " file <" + listPath_ + ">.";
            Report(log, errorText_ + "\n");
            return false;
        }
        // Cleared only once the file is known to exist: a missing file leaves the earlier sets
        // usable, while a failed Open leaves all four empty.
        ClearAbbreviations();
        COptionFileReader reader(std::string(directory), fileName_, description_, zipped);
        if (!reader.Open()) {
            errorText_ = reader.GetErrorText();
            Report(log, errorText_ + "\n");
            return false;
        }
        if (!LoadSection(reader, "[pobox abbreviations]", poBox_, errorText_, description_,
                         listPath_)) {
            if (log != nullptr && log->IsOpen())
                log->Write("Failed in LoadAddressAbbreviation of pobox " + errorText_ + "\n");
            else
                ShellPrompter().Inform(errorText_);
            return false;
        }
        // The other three sets are not consulted by any parsing step, but the
        // list is only whole with all four.
        if (!LoadSection(reader, "[street abbreviations]", street_, errorText_, description_,
                         listPath_))
            return false;
        if (!LoadSection(reader, "[directions]", directions_, errorText_, description_, listPath_))
            return false;
        if (!LoadSection(reader, "[suite designations]", suite_, errorText_, description_,
                         listPath_))
            return false;
        reader.Close();
        return true;
    } catch (const std::exception& e) {
        // Reached by exceptions from outside LoadSection's own try block, such as those thrown
        // while the reader is built or opened.
        errorText_ = ProblemReadingText(description_, listPath_, e.what());
        Report(log, "exception " + errorText_ + "\n");
        return false;
    }
}

} // namespace corvix
