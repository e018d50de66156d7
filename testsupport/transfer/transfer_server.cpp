/*
 * Runs the HTTPS test server as a child process and makes the certificates it needs, with helpers
 * for reading back logs, records and progress messages. Certificates come from the openssl
 * program: an authority signs itself, then signs leaf certificates from request files in the same
 * directory. The server is tied to its parent by two pipes: its standard output delivers the port
 * line that ends Start, and its standard input is held open until Stop. Process id, descriptor and
 * port are reset in Stop, so a server object can be started again.
 */
#include "testsupport/transfer/transfer_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process/process.h"
#include "testsupport/common/peer_wait.h"

extern char** environ;

namespace testsupport::transfer {

namespace {

// Runs openssl inside `dir`, which lets the callers use bare file names. `args` must hold at least
// the subcommand, as the error text quotes its first element.
bool Openssl(const std::vector<std::string>& args, const std::string& dir, std::string& error) {
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = platform::process::RunProgramAndWait(argv, dir);
    if (!r.started || r.exitCode != 0) {
        error =
            "openssl " + args.front() + " failed (" + std::to_string(r.exitCode) + ") " + r.error;
        return false;
    }
    return true;
}

// Makes key and self-signed certificate in one step. -nodes leaves the key unencrypted, so nothing
// asks for a passphrase.
bool MakeCa(const std::string& dir, const std::string& name, std::string& error) {
    return Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", name + ".key", "-out", name + ".pem", "-days", "2",
                    "-subj", "/CN=" + name, "-addext", "basicConstraints=critical,CA:TRUE",
                    "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                   dir, error);
}

bool MakeLeaf(const std::string& dir, const std::string& ca, const std::string& name,
              const std::string& san, std::string& error) {
    // The names and usages go in a file of their own because `openssl x509 -req` does not by
    // default carry over extensions from the request; -extfile supplies them at signing.
    common::WriteWholeFile(dir + "/" + name + ".ext",
                           "subjectAltName=" + san +
                               "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                               "extendedKeyUsage=serverAuth\n");
    return Openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name},
                   dir, error) &&
           Openssl({"x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                    "-CAcreateserial", "-out", name + ".pem", "-days", "2", "-extfile",
                    name + ".ext"},
                   dir, error);
}

} // namespace

bool MakeTestPki(const std::string& dir, TestPki& pki, std::string& error) {
    const std::string names = "DNS:localhost,IP:127.0.0.1";
    // Each authority must exist before its leaves, which are signed with its key. The chain stops
    // at the first failure, leaving `pki` unfilled and that step's reason in `error`.
    if (!MakeCa(dir, "testca", error) || !MakeLeaf(dir, "testca", "server", names, error) ||
        !MakeLeaf(dir, "testca", "wrongname", "DNS:other.example", error) ||
        !MakeCa(dir, "rogueca", error) || !MakeLeaf(dir, "rogueca", "rogue", names, error))
        return false;
    pki.caFile = dir + "/testca.pem";
    pki.serverCert = dir + "/server.pem";
    pki.serverKey = dir + "/server.key";
    pki.rogueCert = dir + "/rogue.pem";
    pki.rogueKey = dir + "/rogue.key";
    pki.wrongNameCert = dir + "/wrongname.pem";
    pki.wrongNameKey = dir + "/wrongname.key";
    return true;
}

const TestPki& SharedTestPki(std::string& error) {
    struct Shared {
        common::TempDir dir{"transfer-pki"};
        TestPki pki;
        std::string error;
        Shared() { MakeTestPki(dir.path(), pki, error); }
    };
    // Built once, on the first call. A failure is kept too: later calls report the same error and
    // do not try again.
    static Shared shared;
    error = shared.error;
    return shared.pki;
}

void ClearProxyEnvironment() {
    for (const char* var : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(var);
}

std::string ReadLogFile(::transfer::CRuntimeLog& log) {
    // Name, limit and threshold are taken while the log is still open, so reopening does not
    // depend on what Close leaves behind.
    const std::string path = log.Path();
    const int32_t limit = log.SizeLimit();
    const int threshold = log.Threshold();
    log.Close();
    std::string all = common::ReadWholeFile(path);
    // Open gets the bare file name: "/tmp/a/x.log" becomes "x.log". Without a slash, rfind gives
    // npos, and adding 1 wraps to 0, which keeps the whole path.
    log.Open(path.substr(path.rfind('/') + 1), limit, threshold);
    return all;
}

std::string JsonString(std::string_view bytes) {
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up compare as large values and not as negative ones.
    for (unsigned char c : bytes) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

TransferServer::~TransferServer() {
    Stop();
}

bool TransferServer::Start(const std::string& cert, const std::string& key,
                           const std::string& configPath, const std::string& recordPath,
                           std::string& error) {
    Stop();
    int out[2], in[2];
    if (pipe(out) != 0) return error = "pipe failed", false;
    if (pipe(in) != 0) {
        close(out[0]);
        close(out[1]);
        return error = "pipe failed", false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads `in` as standard input and writes `out` as standard output. It must close
    // the parent's ends: holding in[1] itself, it would never see end of file on its input.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args{
        "python3", TRANSFER_SERVER_SCRIPT, "--cert", cert, "--key", key, "--config", configPath};
    if (!recordPath.empty()) {
        args.push_back("--record");
        args.push_back(recordPath);
    }
    // These pointers refer to the strings in `args`, which must stay unchanged until the spawn has
    // returned.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends. If it kept out[1] open, the read below would never report
    // end of file when the server dies.
    close(in[0]);
    close(out[1]);
    // posix_spawnp returns the error number itself, hence strerror(rc) and not errno. The pid is
    // reset because its value is unspecified after a failure, and Stop would signal it.
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        pid_ = -1;
        error = std::string("cannot start python3: ") + std::strerror(rc);
        return false;
    }
    stdinFd_ = in[1];

    // Wait for "PORT <n>\n": a loaded machine can take long to start Python,
    // so the wait is long, and it ends at once when the server does.
    std::string line;
    std::string ended;
    // A read may deliver part of the line, so pieces are collected until a newline arrives. The
    // time limit applies to each wait for output, not to the whole loop.
    while (line.find('\n') == std::string::npos) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, common::kPeerWaitMs) <= 0) {
            ended = "no port within " + std::to_string(common::kPeerWaitMs / 1000) + " s";
            break;
        }
        char buf[256];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) {
            int status = 0;
            if (waitpid(pid_, &status, 0) == pid_) {
                // The child has been reaped here, so its id may be reused by the system; clearing
                // it keeps Stop from signalling a stranger.
                pid_ = -1;
                ended = WIFEXITED(status)
                            ? "it ended with exit status " + std::to_string(WEXITSTATUS(status))
                            : "it was killed by signal " + std::to_string(WTERMSIG(status));
            }
            break;
        }
        line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    if (line.rfind("PORT ", 0) != 0) {
        error = "the test server did not report its port (" + ended + "): " + line;
        Stop();
        return false;
    }
    // Skips the five characters of "PORT ": "PORT 40123\n" gives 40123, with atoi stopping at the
    // newline.
    port_ = std::atoi(line.c_str() + 5);
    return port_ > 0;
}

// Closes the server's input, asks it to end, then waits until it has, so no zombie remains. The
// reset fields make a second call do nothing, which Start and the destructor rely on.
void TransferServer::Stop() {
    if (stdinFd_ >= 0) {
        close(stdinFd_);
        stdinFd_ = -1;
    }
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    port_ = 0;
}

int ClosedLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back. The result
    // stays 0 when either call fails.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd); // bound but never listening: connections are refused
    return port;
}

std::vector<std::string> ProgressRecorder::Texts(int id) const {
    std::vector<std::string> out;
    for (const auto& m : messages)
        if (m.id == id) out.push_back(m.text);
    return out;
}

std::string ProgressRecorder::LastStatus() const {
    // Empty when no status message came, so callers cannot tell that from a last status with empty
    // text.
    auto all = Texts(::transfer::WM_XFER_STATUS);
    return all.empty() ? std::string() : all.back();
}

} // namespace testsupport::transfer
