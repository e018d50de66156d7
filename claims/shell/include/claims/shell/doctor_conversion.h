// The one-time conversion of an old installation's provider data: the single
// file doctor.dat becomes the provider-name list drInfo.dat (name, specialty
// code and description) and the office-number list insData.dat (the Medicare
// submitter id), and the old claim archives "????100.*" get their present
// names. Problems are explained in options.err for the user to act on in
// Setup.
#pragma once

#include <string_view>

namespace corvix {

// The description of a specialty code (exact comparison, first row wins);
// nullptr for a code the table does not know.
const char* FindSpecialtyDescription(std::string_view code);
// The description the table's end marker gives an unknown code.
inline constexpr const char* kInvalidSpecialty = "Invalid Specialty code";

// Converts doctor.dat of the program directory when neither drInfo.dat nor
// insData.dat exists there; otherwise does nothing and gives 0. Non-zero when
// the conversion had a problem (the files could not be opened, more than one
// submitter id, a name with two specialties, an unknown specialty code); the
// problems are logged as counted setup errors and a box tells the user.
int ConvertDoctorData();

} // namespace corvix
