#include "claims/shell/option_file_reader.h"

#include <cerrno>
#include <exception>

#include "claims/shell/text_helpers.h"
#include "claims/shell/zip_member.h"
#include "platform/fs/fs.h"
#include "platform/fs/textfile.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

// The runtime's text mode over bytes read from an archive: CR LF becomes LF
// and a 0x1A byte that only blanks, CR, LF and further 0x1A follow ends the
// text, as when the file is read from disk (an earlier one is an ordinary
// byte).
std::string TextModeBytes(std::string_view raw) {
    // The text ends at the first 0x1A of the trailer of such bytes.
    size_t end = raw.size();
    for (size_t i = raw.size(); i > 0; --i) {
        const char c = raw[i - 1];
        if (c == '\x1a')
            end = i - 1;
        else if (c != ' ' && c != '\r' && c != '\n')
            break;
    }
    std::string out;
    out.reserve(end);
    for (size_t i = 0; i < end; ++i) {
        char c = raw[i];
        if (c == '\r' && i + 1 < end && raw[i + 1] == '\n') continue;
        out.push_back(c);
    }
    return out;
}

} // namespace

std::string COptionFileLineReader::ReadLine(OptionFileText& text) {
    // As fgets into a buffer of kLineBuffer bytes: a longer line comes back in
    // pieces, and the end-of-file flag is set only by a read that finds the
    // text exhausted.
    const std::string& bytes = text.bytes;
    size_t start = text.position;
    size_t end = start;
    while (end - start < kLineBuffer - 1) {
        if (end >= bytes.size()) {
            text.atEnd = true;
            break;
        }
        if (bytes[end++] == '\n') break;
    }
    text.position = end;
    std::string_view line(bytes.data() + start, end - start);
    size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    return std::string(platform::text::Trim(line, kWhiteSpace));
}

COptionFileReader::COptionFileReader(std::string directory, std::string fileName,
                                     std::string description, bool zipped)
    : description_(std::move(description)), directory_(std::move(directory)),
      fileName_(std::move(fileName)), zipped_(zipped) {}

COptionFileReader::~COptionFileReader() {
    Close();
}

bool COptionFileReader::Open() {
    Close();
    errorText_.clear();
    try {
        const std::string path = platform::fs::JoinPath(directory_, fileName_);
        if (zipped_) {
            std::string raw, reason;
            if (!ReadZipMember(path, platform::fs::BaseName(fileName_), raw, reason)) {
                errorText_ = "Could not open " + description_ + " file <" + fileName_ + ">.";
                return false;
            }
            text_.bytes = TextModeBytes(raw);
        } else {
            // A file that cannot be opened reads as an empty one.
            platform::fs::TextFile file;
            if (file.Open(path, "r")) text_.bytes = file.ReadAll();
        }
    } catch (const std::exception& e) {
        std::string message = e.what();
        if (message.size() > 1000) message.resize(1000);
        errorText_ =
            "Error trying to open " + description_ + " file <" + fileName_ + ">. Error: " + message;
        text_ = {};
        return false;
    }
    text_.position = 0;
    text_.atEnd = false;
    open_ = true;
    return true;
}

std::string COptionFileReader::ReadLine() {
    if (!open_ || text_.atEnd) return std::string(kOptionFileEnd);
    return COptionFileLineReader::ReadLine(text_);
}

std::string COptionFileReader::Bracketed(std::string_view name) const {
    if (!name.empty() && name.front() == '[') return std::string(name);
    return "[" + std::string(name) + "]";
}

bool COptionFileReader::FindSection(std::string_view name) {
    if (!open_) return false;
    const std::string header = Bracketed(name);
    text_.position = 0;
    text_.atEnd = false;
    for (;;) {
        std::string line = ReadLine();
        if (line == kOptionFileEnd) return false;
        if (line == header) return true;
    }
}

int COptionFileReader::CountSectionLines(std::string_view name) {
    if (!open_) return 0;
    const std::string header = Bracketed(name);
    const size_t savedPosition = text_.position;
    const bool savedEnd = text_.atEnd;
    text_.position = 0;
    text_.atEnd = false;
    int count = 0;
    bool inside = false;
    for (;;) {
        std::string line = ReadLine();
        if (line == kOptionFileEnd) break;
        if (inside) {
            if (!line.empty() && line.front() == '[') break;
            if (!line.empty()) ++count;
        } else if (line == header) {
            inside = true;
        }
    }
    text_.position = savedPosition;
    text_.atEnd = savedEnd;
    return count;
}

void COptionFileReader::Close() {
    text_ = {};
    open_ = false;
}

} // namespace corvix
