// Writes small real .xlsx files for tests through the embedded host's writer.
//
//     XlsxMaker m(dir + "/a.xlsx");
//     auto* ws = m.Sheet("Data");
//     XlsxMaker::Number(ws, 0, 0, 1);   // rows and columns counted from 0
//     m.Close();                        // or let it go out of scope
#pragma once

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "formula.h"
#include "model.h"
#include "xlsx_write.h"

class XlsxMaker {
  public:
    explicit XlsxMaker(std::string path) : path_(std::move(path)) {}
    ~XlsxMaker() noexcept(false) {
        if (!closed_) Close();
    }
    XlsxMaker(const XlsxMaker&) = delete;
    XlsxMaker& operator=(const XlsxMaker&) = delete;

    host::model::Sheet* Sheet(const std::string& name) {
        sheets_.emplace_back().name = name;
        return &sheets_.back();
    }
    host::model::Workbook& Book() { return wb_; }
    std::uint32_t Format(const host::model::Format& f) { return wb_.addFormat(f); }

    static void Number(host::model::Sheet* ws, int row, int col, double v,
                       std::uint32_t format = 0) {
        auto& c = ws->at(row + 1, col + 1);
        c.type = host::model::CellType::Number;
        c.v.number = v;
        c.format = format;
    }
    void Text(host::model::Sheet* ws, int row, int col, const std::string& v,
              std::uint32_t format = 0) {
        auto& c = ws->at(row + 1, col + 1);
        c.type = host::model::CellType::String;
        c.v.str = wb_.strings.intern(v);
        c.format = format;
    }
    // A formula ("=A1+1") with its cached numeric result.
    void Formula(host::model::Sheet* ws, int row, int col, const std::string& a1, double result,
                 std::uint32_t format = 0) {
        Number(ws, row, col, result, format);
        const std::string text = a1.rfind('=', 0) == 0 ? a1.substr(1) : a1;
        ws->at(row + 1, col + 1).formula =
            1 + wb_.formulas.intern(host::formula::a1ToR1C1(text, row + 1, col + 1));
    }
    // A merged area holding `text` in its top-left cell.
    void Merge(host::model::Sheet* ws, int row1, int col1, int row2, int col2,
               const std::string& text) {
        Text(ws, row1, col1, text);
        ws->merges.push_back({row1 + 1, col1 + 1, row2 + 1, col2 + 1});
    }
    static void Hide(host::model::Sheet* ws) { ws->state = host::model::SheetState::Hidden; }
    // A chart sheet after the worksheets (a sheet the host reads but never copies).
    void ChartSheet(const std::string& name, const std::string& /*data*/) {
        charts_.push_back(name);
    }

    void Close() {
        closed_ = true;
        for (auto& s : sheets_) wb_.sheets.push_back(std::move(s));
        sheets_.clear();
        host::io::writeXlsx(wb_, path_);
        if (!charts_.empty()) addChartSheets();
    }

    // A sheet of `rows` x `cols` numbers: cell (r, c) holds base + r * 100 + c (0-based r, c).
    static void Fill(host::model::Sheet* ws, int rows, int cols, double base = 0, int firstRow = 0,
                     int firstCol = 0) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                Number(ws, firstRow + r, firstCol + c, base + r * 100 + c);
    }

  private:
    static std::string read(zip_t* z, const char* name) {
        zip_stat_t st;
        if (zip_stat(z, name, 0, &st) != 0) throw std::runtime_error(std::string("no ") + name);
        std::string data(st.size, '\0');
        zip_file_t* f = zip_fopen(z, name, 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        return data;
    }
    static void put(zip_t* z, const char* name, const std::string& data) {
        void* copy = std::malloc(data.size());
        std::memcpy(copy, data.data(), data.size());
        zip_source_t* src = zip_source_buffer(z, copy, data.size(), 1);
        if (zip_file_add(z, name, src, ZIP_FL_OVERWRITE) < 0) throw std::runtime_error("zip add");
    }
    static void insertBefore(std::string& s, const std::string& at, const std::string& what) {
        s.insert(s.find(at), what);
    }

    void addChartSheets() {
        int err = 0;
        zip_t* z = zip_open(path_.c_str(), 0, &err);
        if (!z) throw std::runtime_error("cannot reopen " + path_);
        std::string book = read(z, "xl/workbook.xml");
        std::string rels = read(z, "xl/_rels/workbook.xml.rels");
        std::string types = read(z, "[Content_Types].xml");
        for (std::size_t k = 0; k < charts_.size(); ++k) {
            const std::string n = std::to_string(k + 1);
            insertBefore(book, "</sheets>",
                         "<sheet name=\"" + charts_[k] + "\" sheetId=\"" + std::to_string(900 + k) +
                             "\" r:id=\"rIdChart" + n + "\"/>");
            insertBefore(rels, "</Relationships>",
                         "<Relationship Id=\"rIdChart" + n +
                             "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                             "relationships/chartsheet\" Target=\"chartsheets/sheet" +
                             n + ".xml\"/>");
            insertBefore(types, "</Types>",
                         "<Override PartName=\"/xl/chartsheets/sheet" + n +
                             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
                             "spreadsheetml.chartsheet+xml\"/>");
            put(z, ("xl/chartsheets/sheet" + n + ".xml").c_str(),
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<chartsheet "
                "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetViews>"
                "<sheetView workbookViewId=\"0\"/></sheetViews></chartsheet>");
        }
        put(z, "xl/workbook.xml", book);
        put(z, "xl/_rels/workbook.xml.rels", rels);
        put(z, "[Content_Types].xml", types);
        if (zip_close(z) != 0) throw std::runtime_error("cannot rewrite " + path_);
    }

    std::string path_;
    host::model::Workbook wb_;
    std::deque<host::model::Sheet> sheets_;
    std::vector<std::string> charts_;
    bool closed_ = false;
};
