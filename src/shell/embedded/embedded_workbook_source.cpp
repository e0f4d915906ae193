#include "embedded_workbook_source.h"

#include <algorithm>
#include <optional>

#include "cell_text.h"
#include "embedded_host.h"
#include "formula.h"
#include "model.h"
#include "used_area.h"

namespace shell {

int EmbeddedWorkbookSource::SheetCount() const { return static_cast<int>(Model().sheets.size()); }

std::string EmbeddedWorkbookSource::SheetName(int sheet) const {
    return Model().sheets.at(sheet).name;
}

bool EmbeddedWorkbookSource::IsWorksheet(int sheet) const {
    return Model().sheets.at(sheet).type == host::model::SheetType::Worksheet;
}

int EmbeddedWorkbookSource::ActiveSheet() const { return Model().activeSheet; }

Area EmbeddedWorkbookSource::UsedRange(int sheet) const {
    const std::optional<host::model::Rect> r =
        host::embedded::ScanUsedArea(Model().sheets.at(sheet));
    if (!r) return {1, 1, 0, 0};
    return {r->row1, r->col1, r->row2, r->col2};
}

CellValue EmbeddedWorkbookSource::Cell(int sheet, int row, int col) const {
    CellValue out;
    const host::model::Workbook& wb = Model();
    const host::model::Cell* c = wb.sheets.at(sheet).find(row, col);
    if (!c) return out;
    out.look = c->format;
    out.formula = c->formula != 0;
    switch (c->type) {
        case host::model::CellType::Empty:
            return out;
        case host::model::CellType::Number: {
            out.kind = ValueKind::Number;
            out.number = c->v.number;
            if (c->format < wb.formats.size())
                out.textColor =
                    host::embedded::FormatNumberColor(c->v.number, wb.formats[c->format].numFmt);
            break;
        }
        case host::model::CellType::String:
            out.kind = ValueKind::Text;
            break;
        case host::model::CellType::Boolean:
            out.kind = ValueKind::Boolean;
            break;
        case host::model::CellType::Error:
            out.kind = ValueKind::Error;
            break;
    }
    out.text = host::embedded::CellDisplayText(wb, *c);
    return out;
}

ValueKind EmbeddedWorkbookSource::Peek(int sheet, int row, int col, double* number) const {
    const host::model::Cell* c = Model().sheets.at(sheet).find(row, col);
    if (!c) return ValueKind::Empty;
    switch (c->type) {
        case host::model::CellType::Empty:
            return ValueKind::Empty;
        case host::model::CellType::Number:
            if (number) *number = c->v.number;
            return ValueKind::Number;
        case host::model::CellType::String:
            return ValueKind::Text;
        case host::model::CellType::Boolean:
            return ValueKind::Boolean;
        case host::model::CellType::Error:
            return ValueKind::Error;
    }
    return ValueKind::Empty;
}

std::string EmbeddedWorkbookSource::Formula(int sheet, int row, int col) const {
    const host::model::Workbook& wb = Model();
    const host::model::Cell* c = wb.sheets.at(sheet).find(row, col);
    if (!c || c->formula == 0) return {};
    return "=" + host::formula::r1c1ToA1(wb.formulas.get(c->formula - 1), row, col);
}

CellLook EmbeddedWorkbookSource::Look(std::uint32_t look) const {
    const host::model::Workbook& wb = Model();
    const host::model::Format& f = wb.formats.at(look < wb.formats.size() ? look : 0);
    CellLook out;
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
            out.halign = HAlign::Left;
            break;
        case H::Center:
        case H::CenterContinuous:
            out.halign = HAlign::Center;
            break;
        case H::Right:
            out.halign = HAlign::Right;
            break;
        case H::Fill:
        case H::Justify:
        case H::Distributed:
            out.halign = HAlign::Left;
            break;
        case H::General:
            break;
    }
    using V = host::model::VAlign;
    out.valign = f.valign == V::Top      ? VAlign::Top
                 : f.valign == V::Bottom ? VAlign::Bottom
                                         : VAlign::Center;
    out.wrap = f.wrap;
    out.indent = f.indent;
    auto edge = [](const host::model::BorderSide& s) { return Edge{s.style, s.color}; };
    out.left = edge(f.border.left);
    out.right = edge(f.border.right);
    out.top = edge(f.border.top);
    out.bottom = edge(f.border.bottom);
    return out;
}

void EmbeddedWorkbookSource::RowCells(int sheet, int row, std::vector<int>& columns) const {
    columns.clear();
    const host::model::Sheet& s = Model().sheets.at(sheet);
    if (row < 1 || row > static_cast<int>(s.rows.size())) return;
    for (const host::model::Cell& c : s.rows[row - 1].cells)
        if (c.type != host::model::CellType::Empty) columns.push_back(c.col);
}

SheetLayout EmbeddedWorkbookSource::Layout(int sheet) const {
    const host::model::Sheet& s = Model().sheets.at(sheet);
    SheetLayout out;
    out.defaultRowHeight = s.defaultRowHeight > 0 ? s.defaultRowHeight : 15.0;
    out.defaultColWidth = s.defaultColWidth >= 0 ? s.defaultColWidth : 8.43;
    for (int r = 1; r <= static_cast<int>(s.rows.size()); ++r) {
        const host::model::RowData& row = s.rows[r - 1];
        const bool sized = row.height >= 0 && row.height != out.defaultRowHeight;
        if (sized || row.hidden) out.rows.push_back({r, sized ? row.height : -1.0, row.hidden});
    }
    for (const auto& [col, info] : s.cols)
        if (info.width >= 0 || info.hidden) out.columns.push_back({col, info.width, info.hidden});
    std::sort(out.columns.begin(), out.columns.end(),
              [](const SizedLine& a, const SizedLine& b) { return a.index < b.index; });
    for (const host::model::Rect& m : s.merges)
        out.merges.push_back({m.row1, m.col1, m.row2, m.col2});
    return out;
}

const host::model::Workbook& EmbeddedWorkbookSource::Model() const {
    return host::embedded::ModelOf(*book_);
}

}  // namespace shell
