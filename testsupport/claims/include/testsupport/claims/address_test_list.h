// The address.list the parser tests load: a PO box section with the
// spellings the tables below rely on, and one entry in each other section.
#pragma once

#include <string>

namespace testsupport::claims {

inline const std::string kTestAddressList = "# address abbreviations\r\n"
                                            "[pobox abbreviations]\r\n"
                                            "PO BOX\r\n"
                                            "P.O. BOX\r\n"
                                            "BOX    # a box number may follow the bare word\r\n"
                                            "[street abbreviations]\r\n"
                                            "ST\r\n"
                                            "[directions]\r\n"
                                            "N\r\n"
                                            "[suite designations]\r\n"
                                            "STE\r\n";

} // namespace testsupport::claims
