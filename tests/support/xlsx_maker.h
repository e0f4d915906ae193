// Writes small real .xlsx files for tests with libxlsxwriter.
//
//     XlsxMaker m(dir + "/a.xlsx");
//     auto* ws = m.Sheet("Data");
//     worksheet_write_number(ws, 0, 0, 1, nullptr);
//     m.Close();
#pragma once

#include <xlsxwriter.h>

#include <stdexcept>
#include <string>

class XlsxMaker {
public:
    explicit XlsxMaker(const std::string& path) : wb_(workbook_new(path.c_str())) {
        if (!wb_) throw std::runtime_error("cannot create " + path);
    }
    ~XlsxMaker() { Close(); }
    XlsxMaker(const XlsxMaker&) = delete;
    XlsxMaker& operator=(const XlsxMaker&) = delete;

    lxw_worksheet* Sheet(const std::string& name) { return workbook_add_worksheet(wb_, name.c_str()); }
    lxw_workbook* Book() { return wb_; }
    lxw_format* Format() { return workbook_add_format(wb_); }
    // A chart sheet holding one small chart over `data` (e.g. "=Data!$A$1:$A$3").
    void ChartSheet(const std::string& name, const std::string& data) {
        lxw_chartsheet* cs = workbook_add_chartsheet(wb_, name.c_str());
        lxw_chart* chart = workbook_add_chart(wb_, LXW_CHART_COLUMN);
        chart_add_series(chart, nullptr, data.c_str());
        chartsheet_set_chart(cs, chart);
    }
    void Close() {
        if (!wb_) return;
        const lxw_error e = workbook_close(wb_);
        wb_ = nullptr;
        if (e != LXW_NO_ERROR) throw std::runtime_error(lxw_strerror(e));
    }

    // A sheet of `rows` x `cols` numbers: cell (r, c) holds base + r * 100 + c (0-based r, c).
    static void Fill(lxw_worksheet* ws, int rows, int cols, double base = 0, int firstRow = 0, int firstCol = 0) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                worksheet_write_number(ws, firstRow + r, firstCol + c, base + r * 100 + c, nullptr);
    }

private:
    lxw_workbook* wb_;
};
