// Writes the example workbooks that ship in Samples/ beside the program: three
// regional sales workbooks (a year of monthly sales with a total row, and a
// sheet of quarterly targets) and a small product price list.
//
//     make_samples <output folder>

#include <xlsxwriter.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct Formats {
    lxw_format* header;
    lxw_format* month;
    lxw_format* money;
    lxw_format* totalLabel;
    lxw_format* totalNumber;
    lxw_format* totalMoney;
};

bool ok = true;

void Check(lxw_error result, const char* what) {
    if (result != LXW_NO_ERROR) {
        std::fprintf(stderr, "make_samples: %s: %s\n", what, lxw_strerror(result));
        ok = false;
    }
}

Formats MakeFormats(lxw_workbook* book) {
    Formats f{};
    f.header = workbook_add_format(book);
    format_set_bold(f.header);
    format_set_bg_color(f.header, 0xDDEBF7);
    format_set_bottom(f.header, LXW_BORDER_THIN);
    f.month = workbook_add_format(book);
    format_set_num_format(f.month, "mmm yyyy");
    format_set_align(f.month, LXW_ALIGN_LEFT);
    f.money = workbook_add_format(book);
    format_set_num_format(f.money, "#,##0.00");
    f.totalLabel = workbook_add_format(book);
    format_set_bold(f.totalLabel);
    format_set_top(f.totalLabel, LXW_BORDER_THIN);
    f.totalNumber = workbook_add_format(book);
    format_set_bold(f.totalNumber);
    format_set_top(f.totalNumber, LXW_BORDER_THIN);
    f.totalMoney = workbook_add_format(book);
    format_set_bold(f.totalMoney);
    format_set_top(f.totalMoney, LXW_BORDER_THIN);
    format_set_num_format(f.totalMoney, "#,##0.00");
    return f;
}

struct Product {
    const char* name;
    double price;
};
constexpr std::array<Product, 3> kProducts{
    {{"Storm Lantern", 24.5}, {"Camp Stove", 59.0}, {"Trail Tent", 189.0}}};

bool WriteSales(const std::string& folder, const char* region, int seed) {
    const std::string path = folder + "/Sales " + region + ".xlsx";
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book) {
        std::fprintf(stderr, "make_samples: cannot create %s\n", path.c_str());
        return false;
    }
    // The properties record takes writable strings.
    std::string title = std::string("Monthly sales, ") + region + " region";
    std::string author = "Quorvane";
    lxw_doc_properties properties{};
    properties.title = title.data();
    properties.author = author.data();
    Check(workbook_set_properties(book, &properties), "properties");

    Formats f = MakeFormats(book);
    lxw_worksheet* sales = workbook_add_worksheet(book, "Sales");
    lxw_worksheet* targets = workbook_add_worksheet(book, "Targets");

    const char* headers[] = {"Month", "Product", "Units", "Unit Price", "Revenue"};
    for (lxw_col_t c = 0; c < 5; ++c)
        Check(worksheet_write_string(sales, 0, c, headers[c], f.header), "header");
    Check(worksheet_set_column(sales, 0, 0, 12, nullptr), "width");
    Check(worksheet_set_column(sales, 1, 1, 16, nullptr), "width");
    Check(worksheet_set_column(sales, 2, 4, 12, nullptr), "width");
    worksheet_freeze_panes(sales, 1, 0);

    double unitsTotal = 0, revenueTotal = 0;
    std::array<double, 4> quarter{};
    for (int m = 0; m < 12; ++m) {
        const lxw_row_t row = static_cast<lxw_row_t>(m + 1);
        const Product& p = kProducts[static_cast<size_t>((m + seed) % 3)];
        const double units = 40 + (m * 7 + seed * 13) % 35;
        const double revenue = units * p.price;
        lxw_datetime month{2024, m + 1, 1, 0, 0, 0};
        Check(worksheet_write_datetime(sales, row, 0, &month, f.month), "month");
        Check(worksheet_write_string(sales, row, 1, p.name, nullptr), "product");
        Check(worksheet_write_number(sales, row, 2, units, nullptr), "units");
        Check(worksheet_write_number(sales, row, 3, p.price, f.money), "price");
        const std::string formula = "=C" + std::to_string(row + 1) + "*D" + std::to_string(row + 1);
        Check(worksheet_write_formula_num(sales, row, 4, formula.c_str(), f.money, revenue),
              "revenue");
        unitsTotal += units;
        revenueTotal += revenue;
        quarter[static_cast<size_t>(m / 3)] += revenue;
    }
    Check(worksheet_write_string(sales, 13, 0, "Total", f.totalLabel), "total");
    Check(worksheet_write_blank(sales, 13, 1, f.totalLabel), "total");
    Check(worksheet_write_formula_num(sales, 13, 2, "=SUM(C2:C13)", f.totalNumber, unitsTotal),
          "total");
    Check(worksheet_write_blank(sales, 13, 3, f.totalLabel), "total");
    Check(worksheet_write_formula_num(sales, 13, 4, "=SUM(E2:E13)", f.totalMoney, revenueTotal),
          "total");

    const char* targetHeaders[] = {"Quarter", "Target", "Actual", "Difference"};
    for (lxw_col_t c = 0; c < 4; ++c) {
        Check(worksheet_write_string(targets, 0, c, targetHeaders[c], f.header), "header");
    }
    Check(worksheet_set_column(targets, 0, 3, 13, nullptr), "width");
    for (int q = 0; q < 4; ++q) {
        const lxw_row_t row = static_cast<lxw_row_t>(q + 1);
        const std::string r = std::to_string(row + 1);
        const double target = 15000 + 2500 * ((q + seed) % 3);
        const std::string label = "Q" + std::to_string(q + 1) + " 2024";
        Check(worksheet_write_string(targets, row, 0, label.c_str(), nullptr), "quarter");
        Check(worksheet_write_number(targets, row, 1, target, f.money), "target");
        // The quarter's revenue as a value: each sheet stays self-contained when merged.
        Check(worksheet_write_number(targets, row, 2, quarter[static_cast<size_t>(q)], f.money),
              "actual");
        Check(worksheet_write_formula_num(targets, row, 3, ("=C" + r + "-B" + r).c_str(), f.money,
                                          quarter[static_cast<size_t>(q)] - target),
              "difference");
    }

    Check(workbook_close(book), path.c_str());
    return ok;
}

bool WritePriceList(const std::string& folder) {
    const std::string path = folder + "/Product Prices.xlsx";
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book) {
        std::fprintf(stderr, "make_samples: cannot create %s\n", path.c_str());
        return false;
    }
    Formats f = MakeFormats(book);
    lxw_worksheet* prices = workbook_add_worksheet(book, "Prices");
    const char* headers[] = {"Product", "Unit Price", "VAT 20%", "Price incl. VAT"};
    for (lxw_col_t c = 0; c < 4; ++c)
        Check(worksheet_write_string(prices, 0, c, headers[c], f.header), "header");
    Check(worksheet_set_column(prices, 0, 0, 16, nullptr), "width");
    Check(worksheet_set_column(prices, 1, 3, 15, nullptr), "width");
    for (size_t i = 0; i < kProducts.size(); ++i) {
        const lxw_row_t row = static_cast<lxw_row_t>(i + 1);
        const std::string r = std::to_string(row + 1);
        const double price = kProducts[i].price;
        Check(worksheet_write_string(prices, row, 0, kProducts[i].name, nullptr), "product");
        Check(worksheet_write_number(prices, row, 1, price, f.money), "price");
        Check(worksheet_write_formula_num(prices, row, 2, ("=B" + r + "*0.2").c_str(), f.money,
                                          price * 0.2),
              "vat");
        Check(worksheet_write_formula_num(prices, row, 3, ("=B" + r + "+C" + r).c_str(), f.money,
                                          price * 1.2),
              "gross");
    }
    Check(workbook_close(book), path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool done = WriteSales(folder, "North", 0);
    done = WriteSales(folder, "South", 1) && done;
    done = WriteSales(folder, "East", 2) && done;
    done = WritePriceList(folder) && done;
    return done ? 0 : 1;
}
