#pragma once

#include "math/KelArrayKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace array_test
{
inline std::string NameOf(kel::ArrayInstructionSet set);
}

namespace kel
{
/** Test messages show the set by name. */
inline void PrintTo(ArrayInstructionSet set, std::ostream* os)
{
    *os << array_test::NameOf(set);
}
} // namespace kel

namespace array_test
{
using kel::ArrayInstructionSet;
using kel::ArrayKernels;

inline const ArrayInstructionSet everySet[] = {ArrayInstructionSet::Baseline, ArrayInstructionSet::Avx2,
                                               ArrayInstructionSet::Avx512};

inline std::string NameOf(ArrayInstructionSet set)
{
    switch (set)
    {
    case ArrayInstructionSet::Baseline:
        return "Baseline";
    case ArrayInstructionSet::Avx2:
        return "Avx2";
    case ArrayInstructionSet::Avx512:
        return "Avx512";
    }
    return "?";
}

/**
    A test run once with each instruction set put in use, the best one back in use afterwards; a
    set that this processor (or build) cannot run is reported as skipped.
*/
class EveryInstructionSet : public ::testing::TestWithParam<ArrayInstructionSet>
{
protected:
    void SetUp() override
    {
        if (!ArrayKernels::Use(GetParam()))
            GTEST_SKIP() << NameOf(GetParam()) << " kernels: not supported by this processor or build";
    }

    void TearDown() override { ArrayKernels::Use(ArrayKernels::Best()); }
};

/** Test names end with the set's name. */
inline std::string SetName(const ::testing::TestParamInfo<ArrayInstructionSet>& info)
{
    return NameOf(info.param);
}

/** Equal bits, or both NaN (which operand's payload a NaN result carries is not settled). */
template <typename T>
bool SameValue(T a, T b)
{
    if (std::isnan(a) && std::isnan(b))
        return true;
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename T>
std::vector<unsigned char> BytesOf(const std::vector<T>& v)
{
    std::vector<unsigned char> bytes(v.size() * sizeof(T));
    if (!bytes.empty())
        std::memcpy(bytes.data(), v.data(), bytes.size());
    return bytes;
}
} // namespace array_test
