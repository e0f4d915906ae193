// A1 <-> R1C1 conversion and the Paste shift of formula references.
#include "formula.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::formula::a1ToR1C1;
using host::formula::r1c1ToA1;
using host::formula::shiftA1;

struct BothWays {
    const char* a1;
    const char* r1c1;
    int row, col;  // the cell the formula sits in
};

// Each case holds in both directions at its cell.
const BothWays kBothWays[] = {
    // plain cells: relative, absolute, mixed, the cell itself
    {"A1", "R[-1]C[-1]", 2, 2},
    {"$A$1", "R1C1", 7, 9},
    {"A$1", "R1C[-2]", 5, 3},
    {"$A1", "R[-4]C1", 5, 3},
    {"C5", "RC", 5, 3},
    {"C5+C6-D4", "RC+R[1]C-R[-1]C[1]", 5, 3},
    {"$XFD$1048576", "R1048576C16384", 1, 1},
    {"XFD1048576", "R[1048575]C[16383]", 1, 1},
    {"A1", "R[-1048575]C[-16383]", 1048576, 16384},
    {"ABC1", "RC[730]", 1, 1},  // three letters are still a column
    // ranges of cells, rows and columns
    {"SUM(A1:B2)", "SUM(R[-2]C[-2]:R[-1]C[-1])", 3, 3},
    {"SUM($A$1:B$2)", "SUM(R1C1:R2C[-1])", 3, 3},
    {"SUM(A1:A1)", "SUM(RC:RC)", 1, 1},
    {"SUM(1:3)", "SUM(R[-1]:R[1])", 2, 1},
    {"SUM($1:$3)", "SUM(R1:R3)", 2, 1},
    {"SUM($1:3)", "SUM(R1:R[1])", 2, 1},
    {"SUM(5:5)", "SUM(R)", 5, 1},
    {"SUM($2:$2)", "SUM(R2)", 5, 1},
    {"SUM(6:6)", "SUM(R[1])", 5, 1},
    {"SUM(A:C)", "SUM(C[-1]:C[1])", 1, 2},
    {"SUM($B:$D)", "SUM(C2:C4)", 1, 2},
    {"SUM(C:C)", "SUM(C)", 1, 3},
    {"SUM(D:D)", "SUM(C[1])", 1, 3},
    {"SUM($A:$A)", "SUM(C1)", 1, 3},
    {"SUM($A:$XFD)", "SUM(C1:C16384)", 1, 3},
    {"SUM(A1:B2,C:C,1:1)", "SUM(RC:R[1]C[1],C[2],R)", 1, 1},
    // sheet-qualified, 3-D and external references: the prefix is kept
    {"Sheet1!A1", "Sheet1!R[-1]C[-1]", 2, 2},
    {"Sheet1!$A$1:$B$2", "Sheet1!R1C1:R2C2", 2, 2},
    {"Sheet1!A:A+Sheet1!3:3", "Sheet1!C[-1]+Sheet1!R[1]", 2, 2},
    {"'My Sheet'!A1", "'My Sheet'!RC", 1, 1},
    {"SUM('It''s'!A1:B2)", "SUM('It''s'!RC:R[1]C[1])", 1, 1},
    {"SUM(Sheet1:Sheet3!A1)", "SUM(Sheet1:Sheet3!R[-1]C[-1])", 2, 2},
    {"SUM('Sheet 1:Sheet 3'!A1:A2)", "SUM('Sheet 1:Sheet 3'!RC:R[1]C)", 1, 1},
    {"[1]Sheet1!$A$1+'[Book.xlsx]Sheet1'!B2", "[1]Sheet1!R1C1+'[Book.xlsx]Sheet1'!R[1]C[1]", 1, 1},
    {"'C:\\data\\[Book 2.xlsx]Q1'!A1", "'C:\\data\\[Book 2.xlsx]Q1'!RC", 1, 1},
    {"[Book1.xlsx]Sheet1!A1", "[Book1.xlsx]Sheet1!RC", 1, 1},
    {"[1]!MyName+[2]Sheet1!MyName", "[1]!MyName+[2]Sheet1!MyName", 1, 1},
    {"Données!B1", "Données!RC[1]", 1, 1},
    {"Sales.2021!A1", "Sales.2021!RC", 1, 1},
    // strings keep their text, doubled quotes included
    {"\"A1\"&A1&\"He said \"\"B2\"\"\"", "\"A1\"&RC&\"He said \"\"B2\"\"\"", 1, 1},
    {"\"\"&\"'Sheet1'!A1\"", "\"\"&\"'Sheet1'!A1\"", 1, 1},
    // error literals, a sheet-qualified #REF! among them
    {"IF(ISERROR(A1),#N/A,#DIV/0!)", "IF(ISERROR(RC),#N/A,#DIV/0!)", 1, 1},
    {"#REF!+#NULL!+#NAME?+#NUM!+#VALUE!+#GETTING_DATA",
     "#REF!+#NULL!+#NAME?+#NUM!+#VALUE!+#GETTING_DATA", 3, 3},
    {"Sheet1!#REF!+'My Sheet'!#REF!", "Sheet1!#REF!+'My Sheet'!#REF!", 3, 3},
    // function names, including ones that look like cells, keep their case
    {"LOG10(A1)+log10(B1)+Sum(C1)", "LOG10(R[-1]C)+log10(R[-1]C[1])+Sum(R[-1]C[2])", 2, 1},
    {"ATAN2(1,2)+_xlfn.XLOOKUP(A1,B:B,C:C)", "ATAN2(1,2)+_xlfn.XLOOKUP(RC,C[1],C[2])", 1, 1},
    // defined names and texts that are not valid cells stay text
    {"MyName+Sales_2021*TAX", "MyName+Sales_2021*TAX", 4, 4},
    {"A1B+XFE1+AAAA1+A1048577+A0+R2D2", "A1B+XFE1+AAAA1+A1048577+A0+R2D2", 4, 4},
    {"XFD1+XFE1", "R[-3]C[16380]+XFE1", 4, 4},
    {"_name+\\backslash+a.b.c", "_name+\\backslash+a.b.c", 1, 1},
    // Booleans and numbers
    {"IF(TRUE,FALSE,A1)", "IF(TRUE,FALSE,RC)", 1, 1},
    {"1E+3+1.5+.5*A1-2e-2+10%", "1E+3+1.5+.5*RC-2e-2+10%", 1, 1},
    // structured references
    {"SUM(Table1[Column])+Table1[[#This Row],[Col A]]+[@Col]",
     "SUM(Table1[Column])+Table1[[#This Row],[Col A]]+[@Col]", 5, 5},
    {"Tab1[Col]+Table1[#All]+[@[Col '[x']]]+[Price]*A1",
     "Tab1[Col]+Table1[#All]+[@[Col '[x']]]+[Price]*R[-4]C[-4]", 5, 5},
    // the intersection operator and other whitespace survive exactly
    {"SUM(A1:B2 B1:C3)", "SUM(RC:R[1]C[1] RC[1]:R[2]C[2])", 1, 1},
    {"SUM(A1:B2   B1:C3)", "SUM(RC:R[1]C[1]   RC[1]:R[2]C[2])", 1, 1},
    {"  A1 +\n B1 ", "  RC +\n RC[1] ", 1, 1},
    // array constants
    {"SUM({1,2;3,4})+COUNTA({\"A1\",\"}\",\"B2\"})", "SUM({1,2;3,4})+COUNTA({\"A1\",\"}\",\"B2\"})",
     1, 1},
    // spill reference
    {"SUM(A1#)", "SUM(RC#)", 1, 1},
    {"", "", 1, 1},
};

TEST(FormulaConversion, A1ToR1C1AndBack) {
    for (const auto& c : kBothWays) {
        SCOPED_TRACE(std::string("A1 ") + c.a1 + " at R" + std::to_string(c.row) + "C" +
                     std::to_string(c.col));
        EXPECT_EQ(a1ToR1C1(c.a1, c.row, c.col), c.r1c1);
        EXPECT_EQ(r1c1ToA1(c.r1c1, c.row, c.col), c.a1);
    }
}

struct OneWay {
    const char* from;
    const char* to;
    int row, col;
};

// R1C1 text that A1 -> R1C1 never produces, and references that fall off the grid.
const OneWay kR1C1ToA1[] = {
    {"r[-1]c", "A1", 2, 1},    // lower case is read, references come out upper case
    {"R5:R5", "$5:$5", 1, 1},  // a whole row written as a range
    {"R1C1:R1C1", "$A$1:$A$1", 1, 1},
    {"R[+1]C", "A2", 1, 1},
    {"R[-1]C", "#REF!", 1, 1},
    {"RC[-1]", "#REF!", 1, 1},
    {"R[1]C", "#REF!", 1048576, 1},
    {"RC[1]", "#REF!", 1, 16384},
    {"R1048577C1", "#REF!", 1, 1},
    {"R1C16385", "#REF!", 1, 1},
    {"R99999999999C1", "#REF!", 1, 1},
    {"Sheet1!R[-1]C", "Sheet1!#REF!", 1, 1},
    {"'My Sheet'!R[-1]C:R[1]C", "'My Sheet'!#REF!", 1, 1},
    {"SUM(R[-1]C:R[1]C)", "SUM(#REF!)", 1, 1},  // one end off the grid: the whole range
    {"SUM(RC:R[1]C)", "SUM(#REF!)", 1048576, 1},
    {"R[-1]", "#REF!", 1, 1},
    {"C[1]:C[2]", "#REF!", 1, 16383},
    {"R0C1+R1C0", "R0C1+R1C0", 1, 1},  // no such rows: not references
    {"ROUND(RC,2)+COUNT(C)+Rate", "ROUND(A1,2)+COUNT(A:A)+Rate", 1, 1},
    {"A1+TAX", "A1+TAX", 1, 1},  // A1 notation in R1C1 text is a name
};

TEST(FormulaConversion, R1C1ToA1OnlyAndOffGrid) {
    for (const auto& c : kR1C1ToA1) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(r1c1ToA1(c.from, c.row, c.col), c.to);
    }
}

// A1 text that only goes one way: lower-case references come out upper case, and
// names that look like R1C1 references (which cannot be defined as names) stay
// text in A1 but read as references once in R1C1.
const OneWay kA1ToR1C1[] = {
    {"sum(a1:$b$2)+sheet1!c3", "sum(RC:R2C2)+sheet1!R[2]C[2]", 1, 1},
    {"R1C1+RC+R+C+R[1]", "R1C1+RC+R+C+R[1]", 3, 3},
    // a name that reads as a cell but calls a function ends a range before it
    {"A1:LOG10(B1)+1(2)", "R[-1]C:LOG10(R[-1]C[1])+1(2)", 2, 1},
};

TEST(FormulaConversion, A1ToR1C1Only) {
    for (const auto& c : kA1ToR1C1) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(a1ToR1C1(c.from, c.row, c.col), c.to);
    }
}

struct Shift {
    const char* a1;
    int dRow, dCol;
    const char* shifted;
};

const Shift kShifts[] = {
    {"A1", 1, 1, "B2"},
    {"$A$1", 5, 5, "$A$1"},
    {"A$1+$A1", 2, 1, "B$1+$A3"},
    {"SUM(A1:B2)*C3", 10, 0, "SUM(A11:B12)*C13"},
    {"SUM(1:3)+SUM($1:$3)", 2, 7, "SUM(3:5)+SUM($1:$3)"},
    {"SUM(A:C)+SUM($A:$C)", 9, 2, "SUM(C:E)+SUM($A:$C)"},
    {"Sheet1!A1+'My Sheet'!B2+[1]Sheet1!C3", 1, 0, "Sheet1!A2+'My Sheet'!B3+[1]Sheet1!C4"},
    {"\"A1\"&A1&MyName&LOG10(A1)", 1, 0, "\"A1\"&A2&MyName&LOG10(A2)"},
    {"Table1[Col]+[@Col]+A1", 1, 1, "Table1[Col]+[@Col]+B2"},
    {"SUM(A1:B2 B1:C3)", 1, 0, "SUM(A2:B3 B2:C4)"},
    {"A1", 0, 0, "A1"},
    // pushed off the grid
    {"A1", -1, 0, "#REF!"},
    {"A1", 0, -1, "#REF!"},
    {"A1048576", 1, 0, "#REF!"},
    {"XFD1", 0, 1, "#REF!"},
    {"SUM(A1:B2)", 0, -1, "SUM(#REF!)"},
    {"SUM($B1:A2)", 0, -1, "SUM(#REF!)"},  // one end goes off: the whole range
    {"SUM($A$1:$B$2)", -5, -5, "SUM($A$1:$B$2)"},
    {"Sheet1!A1+A5", -1, 0, "Sheet1!#REF!+A4"},
    {"'It''s'!A2:A3", -2, 0, "'It''s'!#REF!"},
    {"SUM(1:3)", -1, 0, "SUM(#REF!)"},
    {"SUM(A:C)", 0, 16381, "SUM(XFB:XFD)"},
    {"SUM(A:C)", 0, 16382, "SUM(#REF!)"},
    {"SUM(A:C)", -5, 0, "SUM(A:C)"},  // whole columns ignore the row move
};

TEST(FormulaConversion, ShiftA1) {
    for (const auto& c : kShifts) {
        SCOPED_TRACE(std::string(c.a1) + " by " + std::to_string(c.dRow) + "," +
                     std::to_string(c.dCol));
        EXPECT_EQ(shiftA1(c.a1, c.dRow, c.dCol), c.shifted);
        // The shift is the same as going through R1C1 from one cell to another.
        const int row = 20, col = 20;
        EXPECT_EQ(r1c1ToA1(a1ToR1C1(c.a1, row, col), row + c.dRow, col + c.dCol), c.shifted);
    }
}

TEST(FormulaConversion, ShiftMatchesR1C1RoundTripForEveryCase) {
    for (const auto& c : kBothWays) {
        SCOPED_TRACE(c.a1);
        for (const auto& [dr, dc] : {std::pair{0, 0}, std::pair{3, -1}, std::pair{-1, 2}}) {
            EXPECT_EQ(shiftA1(c.a1, dr, dc),
                      r1c1ToA1(a1ToR1C1(c.a1, c.row, c.col), c.row + dr, c.col + dc));
        }
    }
}

}  // namespace
