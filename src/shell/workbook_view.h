// The body of the result window: a name box and a read-only formula bar above
// one grid per sheet, a find bar (Ctrl+F), and a status line with the sheet's
// used range and the count, sum and average of the selected numbers. Ctrl+C
// puts the selection on the desktop clipboard as tab-separated text and HTML.
#pragma once

#include <QWidget>
#include <memory>

#include "workbook_source.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QTabWidget;
class QTimer;

namespace shell {

class SheetGrid;

class WorkbookView : public QWidget {
    Q_OBJECT
  public:
    explicit WorkbookView(std::shared_ptr<const WorkbookSource> source, QWidget* parent = nullptr);

    QTabWidget* Tabs() const { return tabs_; }
    // The grid of the sheet in front (null for a chart sheet).
    SheetGrid* CurrentGrid() const;
    QLineEdit* NameBox() const { return nameBox_; }
    QLineEdit* FormulaBar() const { return formulaBar_; }
    QLabel* StatusText() const { return status_; }
    QLabel* Summary() const { return summary_; }

    // Jumps to a reference typed in the name box: "B2000", "Sheet2!A1",
    // "'My sheet'!C3", "A1:C4". False when it names no cell here.
    bool GoTo(const QString& reference);
    // The selection of the sheet in front as tab-separated text and an HTML table.
    std::unique_ptr<QMimeData> SelectionData() const;
    void CopySelection();
    // Finds `text` (case-insensitive, in the cells' displayed text) after (or
    // before) the current cell, in the current sheet or across all sheets, and
    // selects the match. False when nothing matches.
    bool Find(const QString& text, bool forward, bool allSheets);
    void ShowFindBar();
    // A note for the status line (what was not carried from the sources, say).
    void SetNote(const QString& note);

  private:
    void AddSheet(int sheet);
    void CurrentCellChanged();
    void UpdateSummary();
    void UpdateUsedRange();
    void FindFromBar(bool forward);

    std::shared_ptr<const WorkbookSource> source_;
    QTabWidget* tabs_ = nullptr;
    QLineEdit* nameBox_ = nullptr;
    QLineEdit* formulaBar_ = nullptr;
    QWidget* findBar_ = nullptr;
    QLineEdit* findText_ = nullptr;
    QCheckBox* findAllSheets_ = nullptr;
    QLabel* findResult_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* summary_ = nullptr;
    QTimer* summaryTimer_ = nullptr;
};

// "A1", "B2000", "C3:D4" for 1-based cells.
QString CellName(int row, int col);

}  // namespace shell
