// The serial side of a call over a pseudo-terminal: lines to the host, the
// modem object's line reader, carrier and rate.
#include "platform/commlib/comm.h"
#include "testsupport/pty_peer.h"

#include <gtest/gtest.h>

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
    testsupport::PtyPair pty;
    GFComWin32 link(pty.Master(), 4096, 2048, 0);
    GFSerial port(link);
    EXPECT_EQ(port.PutString("LOGIN", -2), 0);
    EXPECT_EQ(port.PutString("", -2), 0);   // a bare line end
    EXPECT_EQ(port.PutString("ab", -1), 0); // as it stands
    EXPECT_EQ(port.PutString("xyz", 2), 0); // that many bytes
    EXPECT_EQ(ReadAvailable(pty.Slave(), 10), "LOGIN\r\rabxy");
}

TEST(CommLink, ModemReadsLines) {
    testsupport::PtyPair pty;
    GFComWin32 link(pty.Master());
    GFSerial port(link);
    GFModem modem;
    char buf[500];
    EXPECT_EQ(modem.ReadLine(buf, 499, 10), -1); // nothing attached
    ASSERT_EQ(modem.Attach(&port, 0), 0);
    std::string host = "Welcome\r\nMenu:\r\n\r\nlong line here\nrest";
    ASSERT_EQ(::write(pty.Slave(), host.data(), host.size()), ssize_t(host.size()));
    std::vector<std::string> lines;
    while (modem.ReadLine(buf, 4, 50) == 0)
        lines.push_back(buf);
    // CR LF is one line end, an empty line reads as an empty text, and a line
    // longer than the maximum comes in pieces.
    EXPECT_EQ(lines, (std::vector<std::string>{"Welc", "ome", "Menu", ":", "", "long", " lin",
                                               "e he", "re", "rest"}));
    EXPECT_EQ(modem.ReadLine(buf, 499, 10), 1); // nothing more now
    EXPECT_STREQ(buf, "");
}

TEST(CommLink, CarrierFollowsTheOtherSide) {
    testsupport::PtyPair pty;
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

} // namespace
