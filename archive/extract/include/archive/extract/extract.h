// Unpacking a whole archive into one directory, as the claims processor, the
// bulletin-board library and the Internet transfer client all do with what
// they receive: every object lands directly in the target under its bare
// name, a file of that name already there is replaced, and a name that leaves
// no plain file name is refused. What the callers differ in is an option: what
// is done to a file in the way whose delete was refused, and where each
// object's problem is reported.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace archive {

enum class Format {
    Bal, // the BAL archive with its Brevant engine
    Zip, // a ZIP archive
};

// What is done to a file in the way when its delete was refused for lack of
// permission, before the delete is tried once more.
enum class ReadOnlyFile {
    AddOwnerReadWrite, // read and write for its owner are added to its mode
    MakeMode644,       // its mode becomes rw-r--r--
};

// One object's problem.
struct ExtractProblem {
    enum class Kind {
        // A file of the object's name in the target could not be deleted; the
        // object is then written over it where that can be done.
        FileInTheWay,
        // The object's stored name leaves no plain file name ("..", a name
        // ending in a separator): nothing is written for it.
        RefusedName,
        // The object could not be written whole (a write that failed, a
        // damaged object, a check value that differs).
        ObjectFailed,
    };
    Kind kind;
    // The object's name as the archive stores it.
    std::string storedName;
    // The file in the target the problem concerns; empty for a refused name.
    std::string path;
    // The system's or the archive's reason.
    std::string reason;
};

struct ExtractOptions {
    Format format = Format::Bal;
    ReadOnlyFile readOnly = ReadOnlyFile::AddOwnerReadWrite;
    // Where each object's problem goes, as it happens. Every caller gives
    // one; without it problems show only in the result.
    std::function<void(const ExtractProblem&)> report;
};

struct ExtractResult {
    // True when every object was extracted.
    bool ok = false;
    // The bare name of every object, in archive order (refused ones too).
    std::vector<std::string> names;
    // The archive's status text when not ok ("<name> is not a valid archive
    // file", or the first object's problem).
    std::string detail;
};

// Unpacks every object of the archive at `archivePath` into
// `targetDirectory` (empty: the process's working directory, which is never
// changed) under its bare name: the text after the last '/', '\' or ':' of
// its stored name, so "../x" and "C:\host\x" both land as "x" in the target.
// A file of that name in the target (found ignoring case; a directory is left
// alone) is deleted first, so the object replaces it. An archive whose
// directory cannot be read extracts nothing and deletes nothing. Objects
// extracted before a failed one stay.
ExtractResult ExtractToDirectory(const std::string& archivePath, const std::string& targetDirectory,
                                 const ExtractOptions& options);

} // namespace archive
