// libdialtor.so holds the session library whole (linked as a whole archive);
// its entry points are declared here so that the library's own build checks
// them against the header its callers include.
#include "bbs/qnx/Dialtor.h"
