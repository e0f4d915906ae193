// The result window's read access to a workbook of the embedded host: cells,
// formats and layout straight from the host's model, on demand.
#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "cell_text.h"
#include "embedded_host.h"
#include "formula.h"
#include "model.h"
#include "used_area.h"
#include "workbook_source.h"

namespace wiring {

class EmbeddedWorkbookSource : public shell::WorkbookSource {
  public:
    explicit EmbeddedWorkbookSource(host::WorkbookPtr book) : book_(std::move(book)) {}

    int SheetCount() const override { return static_cast<int>(Model().sheets.size()); }
    std::string SheetName(int sheet) const override { return Model().sheets.at(sheet).name; }
    bool IsWorksheet(int sheet) const override {
        return Model().sheets.at(sheet).type == host::model::SheetType::Worksheet;
    }
    int ActiveSheet() const override { return Model().activeSheet; }

    shell::Area UsedRange(int sheet) const override {
        const std::optional<host::model::Rect> r =
            host::embedded::ScanUsedArea(Model().sheets.at(sheet));
        if (!r) return {1, 1, 0, 0};
        return {r->row1, r->col1, r->row2, r->col2};
    }

    shell::CellValue Cell(int sheet, int row, int col) const override {
        shell::CellValue out;
        const host::model::Workbook& wb = Model();
        const host::model::Cell* c = wb.sheets.at(sheet).find(row, col);
        if (!c) return out;
        out.look = c->format;
        out.formula = c->formula != 0;
        switch (c->type) {
            case host::model::CellType::Empty:
                return out;
            case host::model::CellType::Number: {
                out.kind = shell::ValueKind::Number;
                out.number = c->v.number;
                if (c->format < wb.formats.size())
                    out.textColor = host::embedded::FormatNumberColor(c->v.number,
                                                                      wb.formats[c->format].numFmt);
                break;
            }
            case host::model::CellType::String:
                out.kind = shell::ValueKind::Text;
                break;
            case host::model::CellType::Boolean:
                out.kind = shell::ValueKind::Boolean;
                break;
            case host::model::CellType::Error:
                out.kind = shell::ValueKind::Error;
                break;
        }
        out.text = host::embedded::CellDisplayText(wb, *c);
        return out;
    }

    shell::ValueKind Peek(int sheet, int row, int col, double* number) const override {
        const host::model::Cell* c = Model().sheets.at(sheet).find(row, col);
        if (!c) return shell::ValueKind::Empty;
        switch (c->type) {
            case host::model::CellType::Empty:
                return shell::ValueKind::Empty;
            case host::model::CellType::Number:
                if (number) *number = c->v.number;
                return shell::ValueKind::Number;
            case host::model::CellType::String:
                return shell::ValueKind::Text;
            case host::model::CellType::Boolean:
                return shell::ValueKind::Boolean;
            case host::model::CellType::Error:
                return shell::ValueKind::Error;
        }
        return shell::ValueKind::Empty;
    }

    std::string Formula(int sheet, int row, int col) const override {
        const host::model::Workbook& wb = Model();
        const host::model::Cell* c = wb.sheets.at(sheet).find(row, col);
        if (!c || c->formula == 0) return {};
        return "=" + host::formula::r1c1ToA1(wb.formulas.get(c->formula - 1), row, col);
    }

    shell::CellLook Look(std::uint32_t look) const override {
        const host::model::Workbook& wb = Model();
        const host::model::Format& f = wb.formats.at(look < wb.formats.size() ? look : 0);
        shell::CellLook out;
        out.fontName = f.font.name;
        out.fontSize = f.font.size;
        out.bold = f.font.bold;
        out.italic = f.font.italic;
        out.underline = f.font.underline != 0;
        out.strike = f.font.strike;
        out.fontColor = f.font.color;
        // A solid fill shows its foreground colour; a patterned one is shown by its
        // foreground too, the nearest a plain view gets.
        if (f.fill.pattern != 0) out.fill = f.fill.fg ? f.fill.fg : f.fill.bg;
        using H = host::model::HAlign;
        switch (f.halign) {
            case H::Left:
                out.halign = shell::HAlign::Left;
                break;
            case H::Center:
            case H::CenterContinuous:
                out.halign = shell::HAlign::Center;
                break;
            case H::Right:
                out.halign = shell::HAlign::Right;
                break;
            case H::Fill:
            case H::Justify:
            case H::Distributed:
                out.halign = shell::HAlign::Left;
                break;
            case H::General:
                break;
        }
        using V = host::model::VAlign;
        out.valign = f.valign == V::Top      ? shell::VAlign::Top
                     : f.valign == V::Bottom ? shell::VAlign::Bottom
                                             : shell::VAlign::Center;
        out.wrap = f.wrap;
        out.indent = f.indent;
        auto edge = [](const host::model::BorderSide& s) { return shell::Edge{s.style, s.color}; };
        out.left = edge(f.border.left);
        out.right = edge(f.border.right);
        out.top = edge(f.border.top);
        out.bottom = edge(f.border.bottom);
        return out;
    }

    void RowCells(int sheet, int row, std::vector<int>& columns) const override {
        columns.clear();
        const host::model::Sheet& s = Model().sheets.at(sheet);
        if (row < 1 || row > static_cast<int>(s.rows.size())) return;
        for (const host::model::Cell& c : s.rows[row - 1].cells)
            if (c.type != host::model::CellType::Empty) columns.push_back(c.col);
    }

    shell::SheetLayout Layout(int sheet) const override {
        const host::model::Sheet& s = Model().sheets.at(sheet);
        shell::SheetLayout out;
        out.defaultRowHeight = s.defaultRowHeight > 0 ? s.defaultRowHeight : 15.0;
        out.defaultColWidth = s.defaultColWidth >= 0 ? s.defaultColWidth : 8.43;
        for (int r = 1; r <= static_cast<int>(s.rows.size()); ++r) {
            const host::model::RowData& row = s.rows[r - 1];
            const bool sized = row.height >= 0 && row.height != out.defaultRowHeight;
            if (sized || row.hidden) out.rows.push_back({r, sized ? row.height : -1.0, row.hidden});
        }
        for (const auto& [col, info] : s.cols)
            if (info.width >= 0 || info.hidden)
                out.columns.push_back({col, info.width, info.hidden});
        std::sort(
            out.columns.begin(), out.columns.end(),
            [](const shell::SizedLine& a, const shell::SizedLine& b) { return a.index < b.index; });
        for (const host::model::Rect& m : s.merges)
            out.merges.push_back({m.row1, m.col1, m.row2, m.col2});
        return out;
    }

  private:
    const host::model::Workbook& Model() const { return host::embedded::ModelOf(*book_); }

    host::WorkbookPtr book_;
};

}  // namespace wiring
