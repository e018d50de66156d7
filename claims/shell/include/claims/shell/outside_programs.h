// Other programs the claims processor leaves work to: the runner that waits
// for one, the openssl encryption of the upload file, and the start of a
// downloaded upgrade. Programs of the program directory are found ignoring
// case and without ".exe"; everything starts from an argument vector, never
// through a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvix {

// The program's path in the directory (absolute), found ignoring case under
// its Linux name ("openssl.exe" looks for "openssl"); empty when there is no
// such regular file.
std::string FindProgramInDirectory(std::string_view directory, std::string_view windowsName);

// The argument vector as one line for messages: the program between double
// quotes, then each argument after a blank (quoted when it holds a blank or
// is empty).
std::string CommandLineText(const std::vector<std::string>& argv);

// Runs the program and waits for it to end. With `checkExitCode` only exit
// code 0 is success; without it any end is. A program that cannot be
// started, or fails the check, shows "The external program '<command line>'
// was unable to execute. ..." and gives 0; success gives 1. Descriptors in
// `passFds` stay open in the program under their numbers. `exitStatus`, when
// given, receives the program's exit status (128 + the signal that killed
// it; -1 when it did not start).
int RunProgramAndWait(const std::vector<std::string>& argv, bool checkExitCode,
                      const std::vector<int>& passFds = {}, int* exitStatus = nullptr);

// The upload's pass phrase: Options/PassPhrase of the application profile,
// with the built-in phrase as its default. Never logged or shown.
std::string UploadPassPhrase();

// The openssl program: the program directory's when it has one, else the
// system's (found on the search path).
std::string OpensslProgram();

// Runs "openssl enc <mode> -bf -nosalt -md md5 ..." over the files (bare
// names are files of the program directory), the pass phrase reaching openssl
// through a pipe named as "-pass fd:N". 1 on success.
int RunOpenssl(std::string_view input, std::string_view output, std::string_view mode);

// Encrypts input into output; the same name encrypts in place through
// "crypttmp" of the program directory, leaving the input as it was when
// openssl fails. 1 on success.
int EncryptFile(std::string_view input, std::string_view output);

// Installs a downloaded upgrade of the program directory: "patcher" when
// "patch.cvx" is there, else the installer "UPGRADE". Never silently: the
// "Upgrade Notice:" box asks first, and only OK starts the program (by
// absolute path, not waited for). In a batch run nothing starts and the
// process log says so. 1 when a program was started.
int StartUpgrade(std::string_view programDirectory);

// ---- the 837 translator and the claims filter --------------------------------------

// Turns directory + fileName + extension (an 837 institutional file) into
// NSF records, in place, with the program directory's "837Translator", which
// also gets the day's summary path (directory + "cvx" + summary name). A
// missing translator or a failed run is shown and logged as a UB-92 error;
// false, with the text shown in `reason` when given.
bool Run837Translator(std::string_view directory, std::string_view fileName,
                      std::string_view extension, std::string* reason = nullptr);

// Runs the practice's claims filter "filter" of the program directory (one
// executable for the filter program and the batch file) over the input file,
// when there is one. A failed run is shown, logged and counted as a system
// error and gives false; no filter, or a filter that succeeded, gives true.
bool RunClaimsFilter(std::string_view directory, std::string_view fileName,
                     std::string_view extension);

} // namespace corvix
