// libhelvix.so: the Helvix functions (linked whole from the extfuncs library)
// as a module of their own. The module needs no start-up of its own: its
// registry and clock services are ready when first used.
#include "helvix.h"
