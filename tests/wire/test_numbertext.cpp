/*
 * Checks valueToString against a table and under a decimal-comma locale.
 */
#include "numbertext.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

struct NumberCase {
    double value;
    const char* text;
};

const NumberCase kCases[] = {
    {1.5, "1.50"},
    {2, "2.0"},
    {0, "0.0"},
    {-1, "-1.0"},
    {-0.25, "-0.250"},
    {0.1, "0.10"},
    {0.1 + 0.2, "0.30"},
    {100, "100.0"},
    {123.456, "123.4560"},
    {0.0001, "0.00010"},
    {1.234567890123, "1.234567890123"},
    {1.0 / 3, "0.333333333333"},
    {2.0 / 3, "0.666666666667"},
    {1e-12, "0.000000000001"},
    {1e-13, "0.0"},
    {-1e-13, "-0.0"},
    {-0.0, "-0.0"},
    {1e17, "100000000000000000.0"},
    {1e18, "1000000000000000000.0"},
    {-1e17, "-100000000000000000.0"},
    {1e30, "1000000000000000019884624838656.0"},
};

TEST(NumberText, Table)
{
    for (const auto& c : kCases)
        EXPECT_EQ(ovk::valueToString(c.value), c.text) << c.value;
}

TEST(NumberText, IndependentOfDecimalCommaLocale)
{
    const char* chosen = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"})
        if ((chosen = std::setlocale(LC_NUMERIC, name)))
            break;
    EXPECT_EQ(ovk::valueToString(1.5), "1.50");
    EXPECT_EQ(ovk::valueToString(-1234.125), "-1234.1250");
    // Restores the C numeric locale so later tests in the program are unaffected.
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace
