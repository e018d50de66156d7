// A file opened the way a Windows C runtime opens it, since stored files and
// peers expect CR LF line ends. Text mode (the default) turns CR LF into LF and
// stops at a byte 0x1A that only blanks, CR, LF and further 0x1A follow when
// reading (an earlier 0x1A is an ordinary byte), and turns LF into CR LF when
// writing;
// offsets always count bytes in the file. A 'b' in the mode opens the file as
// binary, with no translation.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fs/fs.h"

namespace platform::fs {

// The writes made to one file by the streams of this program.
struct WriteCount;

class TextFile {
public:
    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    TextFile(TextFile&& other) noexcept;
    TextFile& operator=(TextFile&& other) noexcept;

    // Modes "r", "w", "a", "r+", "w+", "a+", each optionally with 't' or 'b'.
    // An existing file is found ignoring case; a new one gets the given name.
    bool Open(std::string_view path, std::string_view mode);
    // Options of Open: a symbolic link as the last component of the path
    // fails the open (ELOOP) instead of being followed.
    static constexpr int kNoFollow = 1;
    bool Open(std::string_view path, std::string_view mode, int options);
    // Closes the file; false when the close could not write everything, or
    // when a write or flush since the open failed (the file then lacks what
    // it should hold).
    bool Close();
    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }

    // Reads one character; -1 at the end.
    int GetChar();
    // Reads one line without its line end; false at the end when nothing was
    // read.
    bool ReadLine(std::string& line);
    // fgets: at most maxChars - 1 characters, the '\n' kept.
    bool Gets(std::string& line, size_t maxChars);
    // Gets for readers of fixed-width lines: a line longer than
    // maxChars - 1 characters gives its first maxChars - 1, and the rest is
    // read and dropped up to and including its line end, so that the next
    // read starts at the next line instead of at the rest. Such a line keeps
    // no '\n'. `cut`, when given, tells whether characters were dropped.
    bool GetsDroppingRest(std::string& line, size_t maxChars, bool* cut = nullptr);
    // GetsDroppingRest without copying: `line` is the line as GetsDroppingRest
    // gives it but without its '\n', and `ended` (when given) tells whether
    // GetsDroppingRest would have kept one. The view points into the file's
    // read buffer and holds until the next call on the file.
    bool ReadLineView(std::string_view& line, size_t maxChars, bool* cut = nullptr,
                      bool* ended = nullptr);
    // Reads up to n characters after translation.
    size_t Read(char* buffer, size_t n);
    // Everything from the current position to the end.
    std::string ReadAll();

    bool Write(std::string_view text);
    // Writes the bytes as they are, in text mode too: for text whose line
    // ends are already CR LF.
    bool WriteBytes(std::string_view bytes);
    // Reads up to n bytes as they stand in the file, CR LF included, up to
    // the end-of-file mark of text mode (the mark and what trails it are not
    // read); a binary file is read to its end.
    size_t ReadBytes(char* buffer, size_t n);
    bool PutChar(char c) { return Write(std::string_view(&c, 1)); }
    bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool VPrintf(const char* format, va_list args);

    // The position is asked of the system once and then kept: each write
    // that goes through whole moves it on by what it wrote, so a file
    // written and told in turn costs no call to learn where it stands.
    // Reading, seeking, a failed write or flush, and (for a file opened
    // for appending, whose every write goes to the end) a write to the same
    // file through another stream of this program make it be asked again.
    int64_t Tell();
    bool Seek(int64_t offset, int whence);
    // Cuts the file at the current position.
    bool Truncate();
    bool Flush();
    bool Eof() const { return eof_; }
    bool Binary() const { return binary_; }

    const Status& LastError() const { return error_; }
    const std::string& ErrorText() const { return error_.message; }

private:
    enum class LastOp { None, Read, Write };
    bool Fail(int err);
    // A failed write, flush or truncation: Close reports it too.
    bool FailWrite(int err);
    void Switch(LastOp op);
    bool EndMarkFollows();
    // The read buffer: at least one unread byte after a true return.
    bool More();
    // Reads more of the file behind the unread bytes, which move to the
    // buffer's start; false when nothing more could be read.
    bool Fill();
    // Gives the stream back the position of the next unread byte and empties
    // the buffer, before a write or anything else that works on the stream.
    void DropBuffer();

    // Forgets the kept position: the next Tell asks the stream.
    void ForgetPosition() {
        knownPos_ = -1;
        atEnd_ = false;
    }
    // Moves the kept position on by a write of n bytes that went through.
    void Wrote(size_t n);

    std::FILE* file_ = nullptr;
    std::string path_;
    bool append_ = false;
    // The stream's position as Tell would learn it from the stream, while
    // it is known without asking; -1 otherwise.
    int64_t knownPos_ = -1;
    // Appending: the stream stands at the file's end (after a write, a seek
    // to the end, or a truncation), so that a write moves the position by
    // what it wrote.
    bool atEnd_ = false;
    // The count of writes made to the file through every writable stream of
    // this program (shared by the streams open on the same file), and its
    // value when the kept position was last learned or moved. A write
    // through another stream makes an appending stream's end unknown.
    std::shared_ptr<WriteCount> writes_;
    uint64_t writesSeen_ = 0;
    bool binary_ = false;
    bool eof_ = false;
    LastOp last_ = LastOp::None;
    // Every 0x1A before this offset is known to be an ordinary byte.
    int64_t plainUntil_ = -1;
    Status error_;
    // The first write failure since the open; 0 when none.
    int writeError_ = 0;
    // Reading goes through a buffer of large blocks. While `buffered_`, the
    // stream stands at bufStart_ + bufEnd_ (when `streamBehind_`, it is moved
    // there before the next block is read) and the next byte to give is
    // buffer_[bufPos_], at file offset bufStart_ + bufPos_.
    std::unique_ptr<char[]> buffer_;
    size_t bufPos_ = 0;
    size_t bufEnd_ = 0;
    int64_t bufStart_ = 0;
    bool buffered_ = false;
    // Whether the stream can be positioned (it is no pipe), known once read.
    bool seekable_ = false;
    // After a Seek outside the buffer: the stream has not been moved to
    // bufStart_ + bufEnd_ yet.
    bool streamBehind_ = false;
    // The file offsets [markFreeFrom_, markFreeUntil_) are known to hold no
    // 0x1A, so that ReadLineView looks through a block for one once.
    int64_t markFreeFrom_ = 0;
    int64_t markFreeUntil_ = 0;
    void ForgetMarkScan() { markFreeFrom_ = markFreeUntil_ = 0; }
    // A line ReadLineView had to put together.
    std::string lineBuffer_;
};

} // namespace platform::fs
