// The result window's grid, formula bar, name box, copy, find, status line and
// keys, on a small workbook written by the test and read back by the host.
#include "workbook_view.h"

#include <gmock/gmock.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>

#include "embedded_workbook_source.h"
#include "form1_fixture.h"
#include "sheet_grid.h"
#include "temp_folder.h"
#include "xlsx_maker.h"

namespace {

using host::model::CellType;
using host::model::Format;

void WriteFixture(const std::string& path) {
    XlsxMaker m(path);
    auto* ws = m.Sheet("Data");
    Format bold;
    bold.font.bold = true;
    Format filled;
    filled.fill = {1, host::model::rgb(255, 255, 0), 0};
    Format date;
    date.numFmt = "yyyy-mm-dd";
    Format percent;
    percent.numFmt = "0.0%";
    Format redNegative;
    redNegative.numFmt = "#,##0.00;[Red]-#,##0.00";
    Format thousands;
    thousands.numFmt = "#,##0.00";
    Format bordered;
    bordered.border.bottom = {1, 0};
    Format right;
    right.halign = host::model::HAlign::Right;
    Format blue;
    blue.font.color = host::model::rgb(0, 0, 255);
    blue.font.italic = true;

    m.Text(ws, 0, 0, "Name", m.Format(bold));
    m.Text(ws, 0, 1, "Amount", m.Format(filled));
    m.Text(ws, 0, 2, "secret");
    m.Text(ws, 0, 3, "Flag", m.Format(blue));
    XlsxMaker::Number(ws, 1, 0, 45365, m.Format(date));
    XlsxMaker::Number(ws, 1, 1, 0.125, m.Format(percent));
    auto& flag = ws->at(3, 5);  // E3
    flag.type = CellType::Boolean;
    flag.v.boolean = true;
    m.Text(ws, 1, 4, "right", m.Format(right));
    XlsxMaker::Number(ws, 2, 0, -1234.5, m.Format(redNegative));
    XlsxMaker::Number(ws, 2, 1, 1234567.891, m.Format(thousands));
    auto& error = ws->at(4, 5);  // E4
    error.type = CellType::Error;
    error.v.str = m.Book().strings.intern("#DIV/0!");
    XlsxMaker::Number(ws, 3, 0, 1);
    XlsxMaker::Number(ws, 3, 1, 2, m.Format(bordered));
    m.Formula(ws, 4, 0, "=A4+B4", 3);
    m.Merge(ws, 5, 0, 6, 1, "Merged");
    m.Text(ws, 1999, 0, "far");
    ws->cols[3] = {-1, true, 0};     // column C hidden
    ws->cols[2] = {20.0, false, 0};  // column B: 20 characters
    ws->at(4, 1);                    // row 4 exists ...
    ws->rows[3].height = 30.0;       // ... and is 30 points tall

    auto* other = m.Sheet("Other");
    m.Text(other, 0, 0, "first");
    m.Text(other, 2, 1, "needle here");
    m.Text(other, 4, 0, "Needle again");
}

class WorkbookViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ShellTestApp();
        const std::string path = folder / "view.xlsx";
        WriteFixture(path);
        app = hosts.Create();
        book = app->GetWorkbooks().Open(path);
        view = std::make_unique<shell::WorkbookView>(
            std::make_shared<shell::EmbeddedWorkbookSource>(book));
        view->resize(900, 600);
        view->show();
        grid = view->CurrentGrid();
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(view->Tabs()->tabText(0).toStdString(), "Data");
    }
    void TearDown() override {
        view.reset();
        if (app) app->Quit();
    }

    QModelIndex At(const char* a1) const {
        const auto pos = host::ParseA1Cell(a1);
        return grid->model()->index(pos->row - 1, pos->col - 1);
    }
    void Select(const char* from, const char* to) {
        grid->setCurrentIndex(At(from));
        grid->selectionModel()->select(QItemSelection(At(from), At(to)),
                                       QItemSelectionModel::ClearAndSelect);
    }
    std::string Current() const {
        const QModelIndex i = view->CurrentGrid()->currentIndex();
        return view->Tabs()->tabText(view->Tabs()->currentIndex()).toStdString() + "!" +
               shell::CellName(i.row() + 1, i.column() + 1).toStdString();
    }

    TempFolder folder;
    host::embedded::EmbeddedHostFactory hosts;
    host::ApplicationPtr app;
    host::WorkbookPtr book;
    std::unique_ptr<shell::WorkbookView> view;
    shell::SheetGrid* grid = nullptr;
};

TEST_F(WorkbookViewTest, CellsShowAsFormattedWithTheirAlignmentFontAndColours) {
    const QColor black(Qt::black);
    struct Case {
        const char* cell;
        const char* text;
        Qt::Alignment align;
        QColor color;  // invalid: automatic
    } cases[] = {
        {"A1", "Name", Qt::AlignLeft, {}},
        {"B1", "Amount", Qt::AlignLeft, {}},
        {"D1", "Flag", Qt::AlignLeft, QColor(0, 0, 255)},
        {"A2", "2024-03-14", Qt::AlignRight, {}},
        {"B2", "12.5%", Qt::AlignRight, {}},
        {"E2", "right", Qt::AlignRight, {}},
        {"A3", "-1,234.50", Qt::AlignRight, QColor(255, 0, 0)},
        {"B3", "1,234,567.89", Qt::AlignRight, {}},
        {"E3", "TRUE", Qt::AlignHCenter, {}},
        {"E4", "#DIV/0!", Qt::AlignHCenter, {}},
        {"A5", "3", Qt::AlignRight, {}},
        {"A6", "Merged", Qt::AlignLeft, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        const QModelIndex i = At(c.cell);
        EXPECT_EQ(i.data().toString().toStdString(), c.text);
        const auto align = i.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
        EXPECT_EQ(align & Qt::AlignHorizontal_Mask, c.align);
        EXPECT_EQ(align & Qt::AlignVertical_Mask, Qt::AlignBottom);
        const QVariant fg = i.data(Qt::ForegroundRole);
        EXPECT_EQ(fg.isValid(), c.color.isValid());
        if (c.color.isValid()) {
            EXPECT_EQ(fg.value<QBrush>().color(), c.color);
        }
    }
    // A positive number in the same format is not red.
    EXPECT_FALSE(At("B3").data(Qt::ForegroundRole).isValid());

    EXPECT_TRUE(At("A1").data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(At("B1").data(Qt::FontRole).value<QFont>().bold());
    EXPECT_TRUE(At("D1").data(Qt::FontRole).value<QFont>().italic());
    EXPECT_EQ(At("B1").data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 255, 0));
    EXPECT_FALSE(At("A1").data(Qt::BackgroundRole).isValid());

    const auto edges = grid->Model()->EdgesOf(At("B4"));
    EXPECT_TRUE(edges.any);
    EXPECT_EQ(edges.bottom.style, 1);
    EXPECT_EQ(edges.top.style, 0);
    EXPECT_FALSE(grid->Model()->EdgesOf(At("A4")).any);

    EXPECT_EQ(At("A5").data(shell::SheetGridModel::kFormulaRole).toString().toStdString(),
              "=A4+B4");
}

TEST_F(WorkbookViewTest, GridTakesTheWorkbooksLayout) {
    EXPECT_EQ(grid->model()->rowCount(), 2000) << "rows of the used range";
    EXPECT_EQ(grid->rowSpan(5, 0), 2);
    EXPECT_EQ(grid->columnSpan(5, 0), 2);
    EXPECT_TRUE(grid->isColumnHidden(2)) << "column C is hidden";
    EXPECT_FALSE(grid->isColumnHidden(1));
    QHeaderView* rows = grid->verticalHeader();
    QHeaderView* cols = grid->horizontalHeader();
    if (grid->logicalDpiY() == 96) {
        EXPECT_EQ(rows->sectionSize(0), 20) << "15 points";
    }
    EXPECT_EQ(rows->sectionSize(0), grid->RowPixels(15));
    EXPECT_EQ(rows->sectionSize(1999), grid->RowPixels(15));
    EXPECT_EQ(rows->sectionSize(3), grid->RowPixels(30));
    EXPECT_EQ(cols->sectionSize(1), grid->ColumnPixels(20));
    EXPECT_EQ(cols->sectionSize(0), grid->ColumnPixels(8.43));
    EXPECT_GT(cols->sectionSize(1), cols->sectionSize(0));
}

TEST_F(WorkbookViewTest, FormulaBarAndNameBox) {
    grid->setCurrentIndex(At("A5"));
    EXPECT_EQ(view->NameBox()->text().toStdString(), "A5");
    EXPECT_EQ(view->FormulaBar()->text().toStdString(), "=A4+B4");
    EXPECT_TRUE(view->FormulaBar()->isReadOnly());
    grid->setCurrentIndex(At("B3"));
    EXPECT_EQ(view->FormulaBar()->text().toStdString(), "1234567.891") << "the value in full";
    grid->setCurrentIndex(At("B2"));
    EXPECT_EQ(view->FormulaBar()->text().toStdString(), "12.5%");

    // Typed into the name box.
    struct Jump {
        const char* typed;
        const char* lands;
    } jumps[] = {{"B2000", "Data!B2000"},  {"Other!B3", "Other!B3"},  {"a1", "Other!A1"},
                 {"'Data'!e3", "Data!E3"}, {"Nowhere!A1", "Data!E3"}, {"A1:B", "Data!E3"}};
    for (const Jump& j : jumps) {
        SCOPED_TRACE(j.typed);
        view->NameBox()->selectAll();
        QTest::keyClicks(view->NameBox(), j.typed);
        QTest::keyClick(view->NameBox(), Qt::Key_Return);
        EXPECT_EQ(Current(), j.lands);
        EXPECT_EQ(view->NameBox()->text().toStdString(),
                  std::string(j.lands).substr(std::string(j.lands).find('!') + 1));
    }
    EXPECT_TRUE(view->GoTo("A2:B3"));
    EXPECT_EQ(view->CurrentGrid()->selectionModel()->selectedIndexes().size(), 4);
}

TEST_F(WorkbookViewTest, CtrlCPutsTheSelectionOnTheDesktopClipboard) {
    Select("A2", "B3");
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text().toStdString(), "2024-03-14\t12.5%\n-1,234.50\t1,234,567.89\n");
    const std::string html = data->html().toStdString();
    EXPECT_THAT(
        html, ::testing::HasSubstr("<td style=\"color:#ff0000;text-align:right;\">-1,234.50</td>"));
    EXPECT_THAT(html, ::testing::HasSubstr(">2024-03-14</td>"));

    // A cell with a tab or line break stays one field.
    EXPECT_TRUE(view->GoTo("A1:B1"));
    auto one = view->SelectionData();
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->text().toStdString(), "Name\tAmount\n");
    EXPECT_THAT(one->html().toStdString(), ::testing::HasSubstr("font-weight:bold;"));
}

TEST_F(WorkbookViewTest, FindAcrossSheetsNextAndPrevious) {
    grid->setCurrentIndex(At("A1"));
    EXPECT_FALSE(view->Find("needle", true, false)) << "not on this sheet";
    EXPECT_EQ(Current(), "Data!A1");
    ASSERT_TRUE(view->Find("needle", true, true));
    EXPECT_EQ(Current(), "Other!B3");
    EXPECT_TRUE(
        view->CurrentGrid()->selectionModel()->isSelected(view->CurrentGrid()->currentIndex()));
    ASSERT_TRUE(view->Find("needle", true, true));
    EXPECT_EQ(Current(), "Other!A5");
    ASSERT_TRUE(view->Find("needle", true, true));
    EXPECT_EQ(Current(), "Other!B3") << "round again";
    ASSERT_TRUE(view->Find("needle", false, true));
    EXPECT_EQ(Current(), "Other!A5") << "backwards";

    // Numbers are found by their shown text or their value.
    view->Tabs()->setCurrentIndex(0);
    ASSERT_TRUE(view->Find("1,234,567", true, false));
    EXPECT_EQ(Current(), "Data!B3");
    ASSERT_TRUE(view->Find("2024-03", false, false));
    EXPECT_EQ(Current(), "Data!A2");
    EXPECT_FALSE(view->Find("absent", true, true));
    EXPECT_EQ(Current(), "Data!A2");
}

TEST_F(WorkbookViewTest, StatusLineShowsUsedRangeAndSelectionSums) {
    EXPECT_THAT(view->StatusText()->text().toStdString(), ::testing::HasSubstr("A1:E2000"));
    Select("A4", "B5");
    for (int i = 0; i < 50 && view->Summary()->text().isEmpty(); ++i) QTest::qWait(20);
    EXPECT_EQ(view->Summary()->text().toStdString(), "Average: 2   Count: 3   Sum: 6");
    Select("A1", "B1");
    for (int i = 0; i < 50 && view->Summary()->text().contains(u'S'); ++i) QTest::qWait(20);
    EXPECT_EQ(view->Summary()->text().toStdString(), "Count: 2");
    view->Tabs()->setCurrentIndex(1);
    EXPECT_THAT(view->StatusText()->text().toStdString(), ::testing::HasSubstr("A1:B5"));
}

TEST_F(WorkbookViewTest, KeysMoveAsInASpreadsheet) {
    grid->setFocus();
    grid->setCurrentIndex(At("A1"));
    struct Key {
        Qt::Key key;
        const char* lands;
    } keys[] = {{Qt::Key_Down, "Data!A6"},     // to the end of the block
                {Qt::Key_Down, "Data!A2000"},  // across the gap
                {Qt::Key_Down, "Data!A2000"},  // the edge
                {Qt::Key_Home, "Data!A1"},     {Qt::Key_Right, "Data!D1"},
                {Qt::Key_End, "Data!E2000"},   {Qt::Key_PageDown, "Other!A1"},
                {Qt::Key_PageUp, "Data!E2000"}};
    for (const Key& k : keys) {
        QTest::keyClick(view->CurrentGrid(), k.key, Qt::ControlModifier);
        EXPECT_EQ(Current(), k.lands);
    }
}

}  // namespace
