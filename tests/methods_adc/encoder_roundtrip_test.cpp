#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "adc_test_support.h"

using namespace adctest;

TEST(AdcRoundTrip, Smoke)
{
    auto r = round_trip(ebcdic_fixed_records(200, 1), 0);
    std::printf("payload %u data %u stored %d transform %02X\n", r.info.payloadLength, r.info.dataLength, r.info.stored, r.info.transform);
    for (int f = 0; f < kAdcFamilyCount; ++f)
        std::printf("  %-28s %u\n", adc_family_name(f), r.info.counts[f]);
}
