// The entry-point table bound to the session library linked into the
// program itself rather than loaded from libdialtor.so: what tests and the
// inspection tools drive the callers' workers with.
#pragma once

#include "bbs/DialtorExports.h"
#include "bbs/qnx/Dialtor.h"

namespace dialtor {

inline DialtorExports LinkedDialtorExports() {
    DialtorExports exports;
    exports.QnxFindAndInstall = &::QnxFindAndInstall;
    exports.QnxCallAndConnect = &::QnxCallAndConnect;
    exports.UploadNSFFiles = &::UploadNSFFiles;
    exports.UploadNSFFilesChoice = &::UploadNSFFilesChoice;
    exports.UploadZipStatsFile = &::UploadZipStatsFile;
    exports.GetReports = &::GetReports;
    exports.GetUbUpgrade = &::GetUbUpgrade;
    exports.GetUpgrade = &::GetUpgrade;
    exports.QnxDisconnectAndHangUp = &::QnxDisconnectAndHangUp;
    exports.SetApplicationPrompter = &::DialtorSetApplicationPrompter;
    return exports;
}

} // namespace dialtor
