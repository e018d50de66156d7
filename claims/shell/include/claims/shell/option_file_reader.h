// Reads the claims processor's small line-oriented option files (the PIN
// format rules, the address abbreviations): one cleaned line at a time, with
// the comment after "#" cut and the blanks around it trimmed, a jump to a
// "[section]" header and a count of a section's lines. A file may be shipped
// as a ZIP archive that holds it under its own name; its member is then read
// straight into memory. Failures are reported through the error text only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvix {

// What ReadLine gives once the end of the file has been reached.
inline constexpr std::string_view kOptionFileEnd = "#end of file";

// The file's text as the runtime's text mode reads it, and where the reader is.
struct OptionFileText {
    std::string bytes;
    size_t position = 0;
    // Set by a read that ran into the end, as the runtime's end-of-file flag.
    bool atEnd = false;
};

// Reads one cleaned line: up to 999 characters or through the line end, cut
// at the first "#", white space removed at both ends. At the end of the text
// the line is empty.
class COptionFileLineReader {
public:
    static std::string ReadLine(OptionFileText& text);

    static constexpr size_t kLineBuffer = 1000;
};

class COptionFileReader {
public:
    // Stores the names; no file is touched.
    COptionFileReader(std::string directory, std::string fileName, std::string description,
                      bool zipped);
    ~COptionFileReader();
    COptionFileReader(const COptionFileReader&) = delete;
    COptionFileReader& operator=(const COptionFileReader&) = delete;

    // Zipped: reads the member named like the file out of the archive of
    // that name in the directory; false with "Could not open <description>
    // file <name>." when that fails. Plain: opens the file in the directory;
    // a file that cannot be opened reads as an empty one (callers check that
    // the file exists first).
    bool Open();
    // The next cleaned line, or "#end of file" once the end was reached. The
    // last line of a file that ends with a line end is followed by one empty
    // line before the end; callers skip empty lines.
    std::string ReadLine();
    // Moves after the header line "[name]" (the brackets are added when the
    // name has none; the match is exact). False at the end of the file.
    bool FindSection(std::string_view name);
    // Non-empty lines of the section; the read position is kept.
    int CountSectionLines(std::string_view name);
    std::string GetErrorText() const { return errorText_; }
    void Close();

    bool IsOpen() const { return open_; }

private:
    std::string Bracketed(std::string_view name) const;

    std::string description_;
    std::string errorText_;
    std::string directory_;
    std::string fileName_;
    bool zipped_;
    OptionFileText text_;
    bool open_ = false;
};

} // namespace corvix
