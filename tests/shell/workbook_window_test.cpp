// End to end: two generated workbooks through the Open dialog, Start Importing,
// the workbook window, Save As, and the saved file read back.
#include <QAbstractItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "form1_fixture.h"
#include "qt_event_pump.h"
#include "embedded_windows.h"
#include "workbook_presenter.h"
#include "xlsx_maker.h"

namespace {

void WriteBook(const std::string& path, const char* name, double value) {
    XlsxMaker m(path);
    auto* ws = m.Sheet("Data");
    m.Text(ws, 0, 0, "Name");
    m.Text(ws, 0, 1, "Amount");
    m.Text(ws, 1, 0, name);
    XlsxMaker::Number(ws, 1, 1, value);
    ASSERT_NO_THROW(m.Close());
}

// Records what the window shows each time the run yields.
struct WatchingPump : platform::EventPump {
    void ProcessEvents() override {
        if (watch) watch();
        inner.ProcessEvents();
    }
    platform::QtEventPump inner;
    std::function<void()> watch;
};

std::vector<std::vector<std::string>> Grid(const QAbstractItemModel& m) {
    std::vector<std::vector<std::string>> g;
    for (int r = 0; r < m.rowCount(); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < m.columnCount(); ++c)
            row.push_back(m.index(r, c).data().toString().toStdString());
        g.push_back(row);
    }
    return g;
}

class WorkbookWindowTest : public Form1Test {
  protected:
    void SetUp() override {
        Form1Test::SetUp();
        auto watching = std::make_unique<WatchingPump>();
        watcher = watching.get();
        pump = std::move(watching);
        presenter.SetSavePathChooser([this](const std::string& suggested) {
            suggestions.push_back(suggested);
            return savePath;
        });
        presenter.SetUrlOpener([this](const QUrl& url) {
            opened.push_back(url.toLocalFile().toStdString());
            return true;
        });
        presenter.SetTempFolder(ProgramFolder());
    }
    void TearDown() override {
        if (presenter.LastWindow()) delete presenter.LastWindow();
        Form1Test::TearDown();
    }

    // Imports a.xlsx and b.xlsx with the options as they stand.
    shell::WorkbookWindow* Import() {
        WriteBook(ProgramFolder() + "/a.xlsx", "alpha", 1);
        WriteBook(ProgramFolder() + "/b.xlsx", "beta", 2);
        Loaded();
        form->show();
        dialog.results = {ProgramFolder() + std::string(1, '\0') + "a.xlsx" + std::string(1, '\0') +
                          "b.xlsx"};
        QTest::mouseClick(Button(1), Qt::LeftButton);
        EXPECT_EQ(List()->Count(), 2);
        watcher->watch = [this] {
            progressTexts.push_back(Bar()->text().toStdString());
            pointers.push_back(form->Pointer());
        };
        boxes.Expect("Done.", platform::kOkOnly, std::string());
        QTest::mouseClick(Button(2), Qt::LeftButton);
        watcher->watch = nullptr;
        return presenter.LastWindow();
    }

    wiring::EmbeddedWindows windows{hosts, boxes};  // the host's Visible opens a window
    shell::WorkbookPresenter& presenter = windows.Windows();
    WatchingPump* watcher = nullptr;
    std::string savePath;
    std::vector<std::string> suggestions, opened, progressTexts;
    std::vector<int> pointers;
};

TEST_F(WorkbookWindowTest, MergedCellsShowAndSaveAsWritesAFileThatReadsBack) {
    shell::WorkbookWindow* window = Import();
    ASSERT_NE(window, nullptr) << "the run made the destination visible";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(hosts.RunningCount(), 1) << "the open window counts as a running instance";
    EXPECT_EQ(window->windowTitle().toStdString(), window->Book()->Name() + " - Quorvane");

    // Progress named each file while the run yielded, under the busy pointer.
    EXPECT_NE(std::find(progressTexts.begin(), progressTexts.end(), "Processing: a.xlsx"),
              progressTexts.end());
    EXPECT_NE(std::find(progressTexts.begin(), progressTexts.end(), "Processing: b.xlsx"),
              progressTexts.end());
    for (int p : pointers) EXPECT_EQ(p, 11);
    EXPECT_EQ(Bar()->text().toStdString(), "Progress Bar");
    EXPECT_EQ(form->Pointer(), 0);

    auto* grid = qobject_cast<QTableView*>(window->Tabs()->currentWidget());
    ASSERT_NE(grid, nullptr);
    const auto cells = Grid(*grid->model());
    // Top to bottom: a's block, then b's block below it.
    int alphaRow = -1, betaRow = -1;
    for (size_t r = 0; r < cells.size(); ++r) {
        if (cells[r][0] == "alpha") alphaRow = static_cast<int>(r);
        if (cells[r][0] == "beta") betaRow = static_cast<int>(r);
    }
    ASSERT_GE(alphaRow, 0);
    ASSERT_GT(betaRow, alphaRow);
    EXPECT_EQ(cells[alphaRow][1], "1");
    EXPECT_EQ(cells[betaRow][1], "2");
    EXPECT_EQ(cells[0][0], "Name");
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString().toStdString(), "B");
    EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, 0)) & Qt::ItemIsEditable);

    savePath = ProgramFolder() + "/merged.xlsx";
    QTest::mouseClick(window->findChild<QPushButton*>("SaveAsButton"), Qt::LeftButton);
    ASSERT_EQ(suggestions.size(), 1u);
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(savePath)));

    host::embedded::EmbeddedHostFactory reader;
    host::ApplicationPtr app = reader.Create();
    host::WorkbookPtr book = app->GetWorkbooks().Open(savePath);
    host::SheetPtr sheet = book->GetSheets().Item(window->Tabs()->currentIndex() + 1);
    for (size_t r = 0; r < cells.size(); ++r) {
        for (size_t c = 0; c < cells[r].size(); ++c) {
            EXPECT_EQ(sheet->Cells(static_cast<int>(r) + 1, static_cast<int>(c) + 1)->Text(),
                      cells[r][c])
                << "row " << r + 1 << " column " << c + 1;
        }
    }

    // Saved: closing asks nothing and the instance leaves the running table.
    window->close();
    QApplication::processEvents();
    EXPECT_EQ(presenter.LastWindow(), nullptr);
    EXPECT_EQ(hosts.RunningCount(), 0);
}

TEST_F(WorkbookWindowTest, ClosingUnsavedWorkAsksFirst) {
    shell::WorkbookWindow* window = Import();
    ASSERT_NE(window, nullptr);
    const std::string question =
        "Do you want to save the changes you made to '" + window->Book()->Name() + "'?";
    boxes.Expect(question, 3 + 48, std::string(), 2);  // Cancel
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(hosts.RunningCount(), 1);

    savePath = "";  // Yes, then the Save As dialog is cancelled: still open
    boxes.Expect(question, 3 + 48, std::string(), platform::kYes);
    window->close();
    EXPECT_TRUE(window->isVisible());

    boxes.Expect(question, 3 + 48, std::string(), platform::kNo);
    window->close();
    QApplication::processEvents();
    EXPECT_EQ(presenter.LastWindow(), nullptr);
    EXPECT_EQ(hosts.RunningCount(), 0);
}

TEST_F(WorkbookWindowTest, SaveFailureNamesTheFileAndOpenInApplicationUsesACopy) {
    shell::WorkbookWindow* window = Import();
    ASSERT_NE(window, nullptr);
    savePath = ProgramFolder() + "/missing-folder/out.xlsx";
    boxes.Expect(::testing::HasSubstr(savePath), platform::kOkOnly + platform::kExclamation,
                 std::string());
    EXPECT_FALSE(window->SaveAs());

    const std::string copy = window->OpenInApplication();
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(opened, (std::vector<std::string>{copy}));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(copy)));
    // A copy for the other application is not the user's save.
    boxes.Expect(::testing::StartsWith("Do you want to save"), 3 + 48, std::string(),
                 platform::kNo);
    window->close();
}

TEST(ColumnLetters, CountsLikeTheGridHeads) {
    EXPECT_EQ(shell::ColumnLetters(1), "A");
    EXPECT_EQ(shell::ColumnLetters(26), "Z");
    EXPECT_EQ(shell::ColumnLetters(27), "AA");
    EXPECT_EQ(shell::ColumnLetters(702), "ZZ");
    EXPECT_EQ(shell::ColumnLetters(703), "AAA");
    EXPECT_EQ(shell::ColumnLetters(16384), "XFD");
}

}  // namespace
