// The serial side of a call over a pseudo-terminal: lines to the host, the
// modem object's line reader, carrier and rate.
#include "platform/commlib/comm.h"
#include "testsupport/zmodempeer/pty_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <thread>
#include <unistd.h>

using namespace platform::commlib;

namespace {

std::string ReadAvailable(int fd, size_t want) {
    std::string got;
    char buf[256];
    while (got.size() < want) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    return got;
}

TEST(CommLink, PutStringSendsLinesForTheHost) {
    testsupport::zmodempeer::PtyPair pty;
    GFComWin32 link(pty.Master(), 4096, 2048, 0);
    GFSerial port(link);
    EXPECT_EQ(port.PutString("LOGIN", -2), 0);
    EXPECT_EQ(port.PutString("", -2), 0);   // a bare line end
    EXPECT_EQ(port.PutString("ab", -1), 0); // as it stands
    EXPECT_EQ(port.PutString("xyz", 2), 0); // that many bytes
    EXPECT_EQ(ReadAvailable(pty.Slave(), 10), "LOGIN\r\rabxy");
}

TEST(CommLink, ModemReadsLines) {
    testsupport::zmodempeer::PtyPair pty;
    GFComWin32 link(pty.Master());
    GFSerial port(link);
    GFModem modem;
    char buf[500];
    EXPECT_EQ(modem.ReadLine(buf, 499, 10), -1); // nothing attached
    ASSERT_EQ(modem.Attach(&port, 0), 0);
    std::string host = "Welcome\r\nMenu:\r\n\r\nlong line here\nrest";
    ASSERT_EQ(::write(pty.Slave(), host.data(), host.size()), ssize_t(host.size()));
    std::vector<std::string> lines;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(modem.ReadLine(buf, 4, 50), 0);
        lines.push_back(buf);
    }
    // CR LF is one line end, an empty line reads as an empty text, and a line
    // longer than the maximum comes in pieces.
    EXPECT_EQ(lines, (std::vector<std::string>{"Welc", "ome", "Menu", ":", "", "long", " lin",
                                               "e he", "re", "rest"}));
    // Nothing more now: an empty text, as a bare line end gives.
    EXPECT_EQ(modem.ReadLine(buf, 499, 10), 0);
    EXPECT_STREQ(buf, "");
}

TEST(CommLink, LineEndSplitOverReadsIsOneLineEnd) {
    testsupport::zmodempeer::PtyPair pty;
    GFComWin32 link(pty.Master());
    GFSerial port(link);
    GFModem modem;
    ASSERT_EQ(modem.Attach(&port, 0), 0);
    char buf[500];
    auto hostSends = [&](const std::string& text) {
        ASSERT_EQ(::write(pty.Slave(), text.data(), text.size()), ssize_t(text.size()));
    };
    // At modem speed the LF of a CR LF often comes in a read of its own.
    hostSends("Menu:\r");
    EXPECT_EQ(modem.ReadLine(buf, 499, 50), 0);
    EXPECT_STREQ(buf, "Menu:");
    hostSends("\nEnter choice\r");
    EXPECT_EQ(modem.ReadLine(buf, 499, 50), 0);
    EXPECT_STREQ(buf, "Enter choice");
    // A late LF alone is no line: nothing came, which reads as an empty text.
    hostSends("\n");
    EXPECT_EQ(modem.ReadLine(buf, 499, 50), 0);
    EXPECT_STREQ(buf, "");
    // ...and the line after it is read whole.
    hostSends("next\r\n");
    EXPECT_EQ(modem.ReadLine(buf, 499, 50), 0);
    EXPECT_STREQ(buf, "next");
    // Empty lines are still lines, bare CRs and bare LFs still end lines.
    hostSends("a\r");
    EXPECT_EQ(modem.ReadLine(buf, 499, 50), 0);
    hostSends("\n\r\nb\rc\n\nd");
    std::vector<std::string> lines;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(modem.ReadLine(buf, 499, 50), 0);
        lines.push_back(buf);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"", "b", "c", "", "d"}));
}

TEST(CommLink, DescriptorsAreNonBlockingWhileTheLinkLives) {
    int in[2], out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC | O_NONBLOCK), 0);
    auto nonBlocking = [](int fd) { return (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0; };
    {
        GFComWin32 link(GFComWin32::Pair{in[0], out[1]});
        EXPECT_TRUE(nonBlocking(in[0]));
        EXPECT_TRUE(nonBlocking(out[1]));
    }
    EXPECT_FALSE(nonBlocking(in[0])); // put back as found
    EXPECT_TRUE(nonBlocking(out[1])); // was non-blocking already
    {
        // One open file on both sides (a terminal on standard input and
        // output): found blocking, left blocking.
        testsupport::zmodempeer::PtyPair pty;
        int dup = ::fcntl(pty.Slave(), F_DUPFD_CLOEXEC, 0);
        {
            GFComWin32 link(GFComWin32::Pair{pty.Slave(), dup});
            EXPECT_TRUE(nonBlocking(dup));
        }
        EXPECT_FALSE(nonBlocking(pty.Slave()));
        ::close(dup);
    }
    for (int fd : {in[0], in[1], out[0], out[1]})
        ::close(fd);
}

TEST(CommLink, WriteEndsWithinItsLimitWhenTheReaderStops) {
    // A blocking pipe whose reader reads nothing but stays: the write gives up.
    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
    std::string block(1 << 20, 'x');
    // Should the write block after all, the reader takes everything after a
    // minute, so the test fails instead of hanging.
    std::promise<void> written;
    std::thread watchdog([&, ended = written.get_future()] {
        if (ended.wait_for(std::chrono::seconds(60)) == std::future_status::ready) return;
        char sink[65536];
        for (size_t got = 0; got < block.size();) {
            ssize_t n = ::read(p[0], sink, sizeof sink);
            if (n <= 0) break;
            got += size_t(n);
        }
    });
    int result;
    {
        GFComWin32 link(GFComWin32::Pair{p[0], p[1]});
        GFSerial port(link);
        port.SetWriteTimeoutMs(50);
        result = port.PutBuffer(block);
    }
    written.set_value();
    watchdog.join();
    EXPECT_EQ(result, -1);
    ::close(p[0]);
    ::close(p[1]);
}

TEST(CommLink, CarrierFollowsTheOtherSide) {
    testsupport::zmodempeer::PtyPair pty;
    GFComWin32 link(pty.Master());
    GFSerial port(link);
    GFLineStatus status(port);
    GFDataFormat format(port);
    status.Status();
    EXPECT_EQ(status.Carrier(), 1);
    EXPECT_GE(format.BaudRate(), 0);
    pty.CloseSlave(); // the far end hangs up
    status.Status();
    EXPECT_EQ(status.Carrier(), 0);
    GFModem modem;
    modem.Attach(&port, 0);
    char buf[10];
    EXPECT_EQ(modem.ReadLine(buf, 9, 10), -1);
}

TEST(CommLink, CarrierOnTheTerminalSideGoesWithTheFarEnd) {
    // A modem's side of the line is the terminal's: hung up when the far end
    // (the master) goes, even though a hung-up terminal also reads as ended.
    testsupport::zmodempeer::PtyPair pty;
    GFComWin32 link(pty.Slave());
    GFSerial port(link);
    GFLineStatus status(port);
    EXPECT_EQ(status.Carrier(), 1);
    pty.CloseMaster();
    status.Status();
    EXPECT_EQ(status.Carrier(), 0);
}

} // namespace
