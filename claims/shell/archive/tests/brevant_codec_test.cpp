/*
 * Both Brevant headers must compile here; the one test is empty.
 */
#include <gtest/gtest.h>
#include "claims/archive/brevant_compressor.h"
#include "claims/archive/brevant_decompressor.h"
TEST(BrevantSmoke, Empty) {}
