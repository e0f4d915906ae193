// Writes the example workbooks that ship in Samples/ beside the program: three
// regional sales workbooks (a year of monthly sales with a total row, and a
// sheet of quarterly targets) and a small product price list.
//
//     make_samples <output folder>

#include <array>
#include <cstdio>
#include <exception>
#include <string>

#include "formula.h"
#include "model.h"
#include "xlsx_write.h"

namespace {

using namespace host::model;

// Wraps a Workbook together with the format indices that the sample sheets use. The constructor
// registers every format once, and each cell then refers to one by its index.
struct Book {
    Workbook wb;
    std::uint32_t header = 0, month = 0, money = 0, totalLabel = 0, totalNumber = 0, totalMoney = 0;

    Book() {
        Format h;
        h.font.bold = true;
        h.fill = {1, rgb(0xDD, 0xEB, 0xF7), kAutoColor};
        h.border.bottom = {1, kAutoColor};
        header = wb.addFormat(h);
        Format m;
        m.numFmt = "mmm yyyy";
        m.halign = HAlign::Left;
        month = wb.addFormat(m);
        Format mo;
        mo.numFmt = "#,##0.00";
        money = wb.addFormat(mo);
        Format tl;
        tl.font.bold = true;
        tl.border.top = {1, kAutoColor};
        totalLabel = wb.addFormat(tl);
        // The units total has no number format, so it reuses the bold, top-bordered label format.
        totalNumber = totalLabel;
        // The same total style with the money number format is registered as its own format for
        // the revenue total.
        tl.numFmt = "#,##0.00";
        totalMoney = wb.addFormat(tl);
    }
    Sheet& sheet(const std::string& name) {
        wb.sheets.emplace_back().name = name;
        return wb.sheets.back();
    }
    // Rows and columns from 0, as in the layout below.
    static Cell& cell(Sheet& s, int row, int col, std::uint32_t format) {
        // Sheet::at counts rows and columns from 1, so for example row 0, column 0 becomes A1.
        Cell& c = s.at(row + 1, col + 1);
        c.format = format;
        return c;
    }
    // Not static, because the text is interned in the workbook's own string table.
    void text(Sheet& s, int row, int col, const std::string& v, std::uint32_t format = 0) {
        Cell& c = cell(s, row, col, format);
        c.type = CellType::String;
        c.v.str = wb.strings.intern(v);
    }
    static void number(Sheet& s, int row, int col, double v, std::uint32_t format = 0) {
        Cell& c = cell(s, row, col, format);
        c.type = CellType::Number;
        c.v.number = v;
    }
    // Writes `result` as the cell's number and then attaches the formula, converted from A1 to
    // R1C1 relative to the cell's 1-based position. The result must equal what the formula
    // computes, because it is the value stored. The formula field holds the interned index plus
    // one.
    void formula(Sheet& s, int row, int col, const std::string& a1, double result,
                 std::uint32_t format) {
        number(s, row, col, result, format);
        s.at(row + 1, col + 1).formula =
            1 + wb.formulas.intern(host::formula::a1ToR1C1(a1, row + 1, col + 1));
    }
    static void widths(Sheet& s, int first, int last, double width) {
        // The cols map is keyed by 1-based column, so `first` and `last` (both inclusive, counted
        // from 0) are shifted by one.
        for (int c = first; c <= last; ++c) s.cols[c + 1].width = width;
    }
};

// The serial number of the first of a month in 2024 (1900 date system).
double firstOfMonth2024(int month) {
    // Cumulative days before each month of the leap year 2024; February has 29 days, so March
    // starts at 31 + 29 = 60. For month 3 the result is 45292 + 60 = 45352. `month` must be 1 to
    // 12.
    static constexpr int kDaysBefore[] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
    return 45292 + kDaysBefore[month - 1];
}

struct Product {
    const char* name;
    double price;
};
constexpr std::array<Product, 3> kProducts{
    {{"Storm Lantern", 24.5}, {"Camp Stove", 59.0}, {"Trail Tent", 189.0}}};

void WriteSales(const std::string& folder, const char* region, int seed) {
    Book b;
    Sheet& sales = b.sheet("Sales");
    const char* headers[] = {"Month", "Product", "Units", "Unit Price", "Revenue"};
    for (int c = 0; c < 5; ++c) b.text(sales, 0, c, headers[c], b.header);
    Book::widths(sales, 0, 0, 12);
    Book::widths(sales, 1, 1, 16);
    Book::widths(sales, 2, 4, 12);

    double unitsTotal = 0, revenueTotal = 0;
    std::array<double, 4> quarter{};
    for (int m = 0; m < 12; ++m) {
        const int row = m + 1;
        // The seed rotates the products between regions: in month 0, North (seed 0) sells the
        // Storm Lantern and South (seed 1) the Camp Stove.
        const Product& p = kProducts[static_cast<size_t>((m + seed) % 3)];
        // Units range from 40 to 74; for example m = 0 and seed = 1 give 40 + 13 = 53.
        const double units = 40 + (m * 7 + seed * 13) % 35;
        const double revenue = units * p.price;
        Book::number(sales, row, 0, firstOfMonth2024(m + 1), b.month);
        b.text(sales, row, 1, p.name);
        Book::number(sales, row, 2, units);
        Book::number(sales, row, 3, p.price, b.money);
        // The 1-based sheet row, so data row 1 builds the formula C2*D2.
        const std::string r = std::to_string(row + 1);
        b.formula(sales, row, 4, "C" + r + "*D" + r, revenue, b.money);
        unitsTotal += units;
        revenueTotal += revenue;
        // Months 0–2 add to quarter 0, months 3–5 to quarter 1, and so on; the Targets sheet reads
        // these sums.
        quarter[static_cast<size_t>(m / 3)] += revenue;
    }
    // Row 13 is sheet row 14, directly below the month rows 2–13. The empty cells in columns B and
    // D still get the total format so that its top border spans the whole row.
    b.text(sales, 13, 0, "Total", b.totalLabel);
    Book::cell(sales, 13, 1, b.totalLabel);
    b.formula(sales, 13, 2, "SUM(C2:C13)", unitsTotal, b.totalNumber);
    Book::cell(sales, 13, 3, b.totalLabel);
    b.formula(sales, 13, 4, "SUM(E2:E13)", revenueTotal, b.totalMoney);

    Sheet& targets = b.sheet("Targets");
    const char* targetHeaders[] = {"Quarter", "Target", "Actual", "Difference"};
    for (int c = 0; c < 4; ++c) b.text(targets, 0, c, targetHeaders[c], b.header);
    Book::widths(targets, 0, 3, 13);
    for (int q = 0; q < 4; ++q) {
        const int row = q + 1;
        const std::string r = std::to_string(row + 1);
        // Targets cycle through 15000, 17500 and 20000, shifted by the seed.
        const double target = 15000 + 2500 * ((q + seed) % 3);
        b.text(targets, row, 0, "Q" + std::to_string(q + 1) + " 2024");
        Book::number(targets, row, 1, target, b.money);
        // The quarter's revenue as a value: each sheet stays self-contained when merged.
        Book::number(targets, row, 2, quarter[static_cast<size_t>(q)], b.money);
        b.formula(targets, row, 3, "C" + r + "-B" + r, quarter[static_cast<size_t>(q)] - target,
                  b.money);
    }
    host::io::writeXlsx(b.wb, folder + "/Sales " + region + ".xlsx");
}

void WritePriceList(const std::string& folder) {
    Book b;
    Sheet& prices = b.sheet("Prices");
    const char* headers[] = {"Product", "Unit Price", "VAT 20%", "Price incl. VAT"};
    for (int c = 0; c < 4; ++c) b.text(prices, 0, c, headers[c], b.header);
    Book::widths(prices, 0, 0, 16);
    Book::widths(prices, 1, 3, 15);
    for (size_t i = 0; i < kProducts.size(); ++i) {
        const int row = static_cast<int>(i + 1);
        const std::string r = std::to_string(row + 1);
        const double price = kProducts[i].price;
        b.text(prices, row, 0, kProducts[i].name);
        Book::number(prices, row, 1, price, b.money);
        // The results are cached as plain arithmetic; for example, the Camp Stove at 59 gives 11.8
        // VAT and 70.8 in total.
        b.formula(prices, row, 2, "B" + r + "*0.2", price * 0.2, b.money);
        b.formula(prices, row, 3, "B" + r + "+C" + r, price * 1.2, b.money);
    }
    host::io::writeXlsx(b.wb, folder + "/Product Prices.xlsx");
}

}  // namespace

// Returns 2 on a usage error and 1 if any writer throws. A throw stops the writers that follow,
// but files already written stay in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    try {
        WriteSales(folder, "North", 0);
        WriteSales(folder, "South", 1);
        WriteSales(folder, "East", 2);
        WritePriceList(folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_samples: %s\n", e.what());
        return 1;
    }
    return 0;
}
