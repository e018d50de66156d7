// Test helpers for talking to another program over a pseudo-terminal: a raw
// pseudo-terminal pair, and a child program started on one of its sides with
// a bounded wait for its end (a hang fails the test instead of blocking it).
#pragma once

#include <string>
#include <vector>

#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"

namespace testsupport::zmodempeer {

class PtyPair {
public:
    // Both sides raw (no echo, no line editing, 8 bits). Throws on failure.
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int Master() const { return master_; }
    int Slave() const { return slave_; }
    // Closes our copy of a side once a child holds it, so that its end is seen
    // as a hang-up on the other side.
    void CloseMaster();
    void CloseSlave();

private:
    int master_ = -1;
    int slave_ = -1;
};

class ChildProgram {
public:
    // Starts argv[0] (found on PATH) in `workDir` with `stdioFd` as its
    // standard input and output; its standard error goes to a file kept for
    // ErrorOutput(). Throws when it cannot start.
    ChildProgram(const std::vector<std::string>& argv, const std::string& workDir, int stdioFd);
    // The same with separate standard input and output.
    ChildProgram(const std::vector<std::string>& argv, const std::string& workDir, int inFd,
                 int outFd);
    ~ChildProgram(); // kills it when still running
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // Waits at most `timeoutMs` for the end: the exit status, 128 + signal
    // when killed by one, or -1 when the time ran out (the child is killed).
    int Wait(int timeoutMs);
    // Sends `signal` to it while it runs.
    void Signal(int signal);
    std::string ErrorOutput() const;
    // The file its standard error goes to, for waiting on what it reports.
    const std::string& ErrorPath() const { return errorPath_; }

private:
    void Start(const std::vector<std::string>& argv, const std::string& workDir, int inFd,
               int outFd);

    int pid_ = -1;
    int status_ = -1;
    std::string errorPath_;
};

// The command that starts the scripted Zmodem peer (zmodem_peer.py, which
// documents its arguments) with `args`, for ChildProgram.
std::vector<std::string> ScriptedZmodemPeer(const std::vector<std::string>& args);

// Writes `size` pseudo-random bytes from `seed` to `path`; returns them.
std::string WriteRandomFile(const std::string& path, size_t size, unsigned seed);
// The names in a directory, sorted (no "." or "..").
std::vector<std::string> ListDirectory(const std::string& dir);

} // namespace testsupport::zmodempeer
