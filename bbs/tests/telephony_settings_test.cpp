/*
 * Checks how ReadTelephonySettings turns an ini file into a settings struct: usable values are
 * taken over, and impossible or absent ones leave the defaults in place. Each test hands its text
 * to the fixture's Write, which returns the path the reader is then given. The fixture makes its
 * directory before a test and removes it afterwards, so no ini file carries over to the next one.
 */
#include "bbs/TelephonySettingsFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using dialtor::ReadTelephonySettings;

class TelephonySettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's
        // directory.
        dir_ = std::filesystem::temp_directory_path() / ("telset-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Write(const std::string& bytes) {
        auto path = dir_ / "dialtor.ini";
        // Binary mode keeps each \r\n as written. The unnamed stream is closed at the end of this
        // statement, so the bytes are in the file before the path goes back.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::filesystem::path dir_;
};

TEST_F(TelephonySettingsFile, ReadsModemsAndLimits) {
    std::string path = Write("[Modems]\r\n"
                             "Office Modem=/dev/ttyUSB0\r\n"
                             "Spare = /dev/ttyS1\r\n"
                             "[telephony]\r\n"
                             "scandevices=0\r\n"
                             "DevicePatterns=ttyUSB*, ttyACM*\r\n"
                             "ConnectTimeout=90000\r\n"
                             "AssumeCarrier=1\r\n"
                             "InitCommand=ATZ\r\n"
                             "BaudRate=57600\r\n");
    auto s = ReadTelephonySettings(path);
    ASSERT_EQ(s.modems.size(), 2u);
    EXPECT_EQ(s.modems[0].name, "Office Modem");
    EXPECT_EQ(s.modems[0].device, "/dev/ttyUSB0");
    EXPECT_EQ(s.modems[1].name, "Spare");
    EXPECT_EQ(s.modems[1].device, "/dev/ttyS1");
    EXPECT_FALSE(s.scanDevices);
    EXPECT_THAT(s.devicePatterns, ::testing::ElementsAre("ttyUSB*", "ttyACM*"));
    EXPECT_EQ(s.connectTimeoutMs, 90000);
    EXPECT_TRUE(s.assumeCarrier);
    EXPECT_EQ(s.initCommand, "ATZ");
    EXPECT_EQ(s.baudRate, 57600);
    EXPECT_EQ(s.replyTimeoutMs, 30000); // not given: the default
}

TEST_F(TelephonySettingsFile, ImpossibleValuesAndMissingFileKeepDefaults) {
    // Each value is unusable in its own way: a negative time, a word for a number, a tab inside a
    // command, and a zero slice.
    std::string path = Write("[Telephony]\r\n"
                             "ConnectTimeout=-5\r\n"
                             "ReplyTimeout=soon\r\n"
                             "InitCommand=ATZ\tATDT911\r\n"
                             "PollSlice=0\r\n");
    auto s = ReadTelephonySettings(path);
    platform::telephony::TelephonySettings defaults;
    EXPECT_EQ(s.connectTimeoutMs, defaults.connectTimeoutMs);
    EXPECT_EQ(s.replyTimeoutMs, defaults.replyTimeoutMs);
    EXPECT_EQ(s.initCommand, defaults.initCommand);
    EXPECT_EQ(s.pollSliceMs, defaults.pollSliceMs);

    auto none = ReadTelephonySettings((dir_ / "absent.ini").string());
    EXPECT_TRUE(none.modems.empty());
    EXPECT_TRUE(none.scanDevices);
    EXPECT_EQ(none.deviceDirectory, "/dev");
}

} // namespace
