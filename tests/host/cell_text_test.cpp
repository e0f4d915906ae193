// Numbers through number formats: the text a cell shows and the colour its
// format's section asks for.
#include "cell_text.h"

#include <gtest/gtest.h>

namespace {

using host::embedded::FormatNumber;
using host::embedded::FormatNumberColor;
using host::model::rgb;

// A code's second section is used for negatives. When that section has its own minus or
// parentheses, the number is shown without the sign; 45365 as a date shows 2024-03-14.
TEST(CellText, NumbersShowThroughTheirFormat) {
    struct Case {
        double value;
        const char* code;
        const char* shown;
    } cases[] = {
        {0.125, "0.0%", "12.5%"},
        {0.05, "0%", "5%"},
        {-0.5, "0.00%", "-50.00%"},
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {-1234.5, "#,##0.00;[Red]-#,##0.00", "-1,234.50"},
        {-1234.5, "#,##0.00;[Red](#,##0.00)", "(1,234.50)"},
        {45365, "yyyy-mm-dd", "2024-03-14"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.code), c.shown) << c.code << " of " << c.value;
}

// The colour comes from the bracket tag of the section the value falls in. A bracket inside
// quotes, or a currency tag, leaves kAutoColor.
TEST(CellText, ColourOfTheSectionChosen) {
    EXPECT_EQ(FormatNumberColor(-1, "#,##0.00;[Red]-#,##0.00"), rgb(255, 0, 0));
    EXPECT_EQ(FormatNumberColor(1, "#,##0.00;[Red]-#,##0.00"), host::model::kAutoColor);
    EXPECT_EQ(FormatNumberColor(1, "[Blue]0;[Red]-0"), rgb(0, 0, 255));
    EXPECT_EQ(FormatNumberColor(0, "0;-0;[color3]0"), rgb(255, 0, 0));
    EXPECT_EQ(FormatNumberColor(-1, "0;\"[Red]\"0"), host::model::kAutoColor) << "quoted text";
    EXPECT_EQ(FormatNumberColor(-1, "[$EUR-2] 0.00"), host::model::kAutoColor);
}

}  // namespace
