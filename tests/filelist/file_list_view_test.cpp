/*
 * Tests for FileListView, the widget that holds the file list. The fixture creates the
 * application, builds and shows a view with a TestPointer, and replaces its cursor-position source
 * with a point whose y is the fixture's screenY. Mouse input is sent as synthetic events to the
 * viewport, and keys go through QTest. Items are addressed by 1-based position. The pointer value
 * controls behaviour: a busy pointer blocks removal by key or double-click, and a move during a
 * drag resets any pointer value except busy. Drags swap the dragged item with the one under the
 * pointer, and the scroll tests check how far the view moves by the pointer's screen row.
 */
#include <gtest/gtest.h>

#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <memory>

#include "file_list.h"
#include "file_list_support.h"

using filelist::FileListView;

namespace {

class FileListViewTest : public ::testing::Test {
  protected:
    // The application object must exist before any widget is built, so FileListTestApp() runs
    // first.
    void SetUp() override {
        FileListTestApp();
        list = std::make_unique<FileListView>(pointer);
        list->setHeaderLabels({QStringLiteral("Excel Files")});
        list->resize(520, 169);
        list->show();
        // The view reads the pointer's screen position from here, so the scroll tests steer it
        // only through screenY.
        list->SetCursorPosSource([this] { return QPoint(0, screenY); });
    }
    void Fill(int n) {
        for (int i = 1; i <= n; ++i) list->Append("/data/Book" + std::to_string(i) + ".xlsx");
    }
    std::vector<std::string> Items() const {
        std::vector<std::string> out;
        // ItemText is 1-based, so it runs from 1 to Count().
        for (int i = 1; i <= list->Count(); ++i) out.push_back(list->ItemText(i));
        return out;
    }
    QPoint Center(int position) const {
        // Converts a 1-based list position to Qt's 0-based index and returns the centre of that
        // row in viewport coordinates.
        return list->visualItemRect(list->topLevelItem(position - 1)).center();
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // Both the local point and its global mapping are filled in, so the view sees a consistent
        // position either way.
        QMouseEvent event(type, at, list->viewport()->mapToGlobal(at), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &event);
    }
    // Sends press, release, double-click, then release, the order a real double-click arrives in.
    void DoubleClick(QPoint at) {
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        Mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    void Press(int position) {
        Mouse(QEvent::MouseButtonPress, Center(position), Qt::LeftButton, Qt::LeftButton);
    }
    void DragTo(int position) {
        Mouse(QEvent::MouseMove, Center(position), Qt::NoButton, Qt::LeftButton);
    }
    void Release(int position) {
        Mouse(QEvent::MouseButtonRelease, Center(position), Qt::LeftButton, Qt::NoButton);
    }

    TestPointer pointer;
    std::unique_ptr<FileListView> list;
    int screenY = 330;
};

TEST_F(FileListViewTest, AppendCountItemTextKeepOrderAndDuplicates) {
    EXPECT_EQ(list->Count(), 0);
    list->Append("/data/B.xlsx");
    list->Append("/data/A.xlsx");
    list->Append("/data/B.xlsx");
    EXPECT_EQ(Items(), (std::vector<std::string>{"/data/B.xlsx", "/data/A.xlsx", "/data/B.xlsx"}));
    // Positions outside 1..Count() throw, and that includes 0.
    EXPECT_THROW(list->ItemText(0), std::out_of_range);
    EXPECT_THROW(list->ItemText(4), std::out_of_range);
}

TEST_F(FileListViewTest, PathBytesThatAreNotUtf8RoundTrip) {
    // "\xe9" on its own is not valid UTF-8; the stored text must still give back the same bytes.
    const std::string odd = std::string("/data/caf\xe9.xlsx");
    list->Append(odd);
    EXPECT_EQ(list->ItemText(1), odd);
}

TEST_F(FileListViewTest, IsInListIsExactAndCaseSensitive) {
    Fill(3);
    struct Case {
        std::string text;
        bool found;
    } cases[] = {{"/data/Book2.xlsx", true},
                 {"/data/book2.xlsx", false},
                 {"/data/Book2.xlsx ", false},
                 {"/data/Book2.xls", false},
                 {"", false},
                 {"/data/Book3.xlsx", true}};
    for (const Case& c : cases) EXPECT_EQ(filelist::IsInList(*list, c.text), c.found) << c.text;
}

// The stub matches at position 1 yet is read 4 times, so IsInList reads every item rather than
// stopping at the first match.
TEST_F(FileListViewTest, IsInListVisitsEveryItem) {
    struct Counting : filelist::FileItems {
        void Append(const std::string&) override {}
        int Count() const override { return 4; }
        std::string ItemText(int i) const override {
            ++visits;
            return i == 1 ? "x" : "y";
        }
        mutable int visits = 0;
    } items;
    EXPECT_TRUE(filelist::IsInList(items, "x"));
    EXPECT_EQ(items.visits, 4);
}

// Backspace and other keys are ignored, and Delete does nothing while the pointer is busy; only
// Delete with a non-busy pointer removes the selected item.
TEST_F(FileListViewTest, DeleteKeyRemovesSelectedItemOnlyWhenIdle) {
    Fill(3);
    list->setFocus();
    list->SelectPosition(2);
    QTest::keyClick(list.get(), Qt::Key_Backspace);
    QTest::keyClick(list.get(), Qt::Key_X);
    EXPECT_EQ(list->Count(), 3) << "only Delete removes";

    pointer.value = filelist::kPointerBusy;
    QTest::keyClick(list.get(), Qt::Key_Delete);
    EXPECT_EQ(list->Count(), 3) << "busy";

    pointer.value = filelist::kPointerDefault;
    QTest::keyClick(list.get(), Qt::Key_Delete);
    EXPECT_EQ(Items(), (std::vector<std::string>{"/data/Book1.xlsx", "/data/Book3.xlsx"}));
}

TEST_F(FileListViewTest, RemoveOnEmptyListOrWithoutSelectionDoesNothing) {
    list->RemoveSelected();
    EXPECT_EQ(list->Count(), 0);
    Fill(2);
    list->clearSelection();
    list->RemoveSelected();
    EXPECT_EQ(list->Count(), 2);
}

// After the first removal, Book3 at position 2 is selected and the double-click lands below the
// last row; the selected item is still removed.
TEST_F(FileListViewTest, DoubleClickRemovesSelectedItemAlsoBelowTheItems) {
    Fill(3);
    DoubleClick(Center(1));
    EXPECT_EQ(Items(), (std::vector<std::string>{"/data/Book2.xlsx", "/data/Book3.xlsx"}));

    list->SelectPosition(2);
    const QPoint blank(20, list->viewport()->height() - 5);
    // Makes sure the point really is empty space, so the removal can't come from hitting a row.
    ASSERT_EQ(list->itemAt(blank), nullptr);
    DoubleClick(blank);
    EXPECT_EQ(Items(), (std::vector<std::string>{"/data/Book2.xlsx"}));

    pointer.value = filelist::kPointerBusy;
    list->SelectPosition(1);
    DoubleClick(Center(1));
    EXPECT_EQ(list->Count(), 1) << "busy";
}

// Items 2 and 5 trade places and 3 and 4 stay put, so this is a swap and not a move; the selection
// and dragged position follow the item to 5.
TEST_F(FileListViewTest, DragFromTwoToFiveSwapsOnlyThoseTwo) {
    Fill(6);
    pointer.value = filelist::kPointerHand;
    Press(2);
    EXPECT_TRUE(list->DragArmed());
    EXPECT_EQ(list->DraggedPosition(), 2);
    DragTo(5);
    EXPECT_EQ(Items(), (std::vector<std::string>{"/data/Book1.xlsx", "/data/Book5.xlsx",
                                                 "/data/Book3.xlsx", "/data/Book4.xlsx",
                                                 "/data/Book2.xlsx", "/data/Book6.xlsx"}));
    EXPECT_EQ(list->SelectedPosition(), 5);
    EXPECT_EQ(list->DraggedPosition(), 5);
    EXPECT_EQ(pointer.value, filelist::kPointerDefault)
        << "a move over the list resets the pointer";
    // The dragged path follows the pointer on.
    DragTo(6);
    // Dragging on to 6 swaps 5 and 6, because the dragged path is now at 5.
    EXPECT_EQ(list->ItemText(6), "/data/Book2.xlsx");
    EXPECT_EQ(list->ItemText(5), "/data/Book6.xlsx");
    Release(6);
    EXPECT_FALSE(list->DragArmed());
    EXPECT_EQ(list->Count(), 6);
}

// Moves with no button held change nothing, and dragging onto an item with the same text does no
// swap, so the dragged position stays 1.
TEST_F(FileListViewTest, MovesWithoutButtonOrOverSameTextChangeNothing) {
    list->Append("/a.xlsx");
    list->Append("/a.xlsx");
    list->Append("/b.xlsx");
    const auto before = Items();
    Mouse(QEvent::MouseMove, Center(3), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(Items(), before);
    Press(1);
    DragTo(2);
    EXPECT_EQ(Items(), before);
    EXPECT_EQ(list->DraggedPosition(), 1) << "no swap, the dragged item stays";
    Release(2);
    Mouse(QEvent::MouseMove, Center(3), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(Items(), before);
}

// A move keeps a busy pointer busy; swapping 1 with 3 still happens, leaving Book1 at position 3.
TEST_F(FileListViewTest, BusyPointerSurvivesMovesButReorderingStillWorks) {
    Fill(3);
    pointer.value = filelist::kPointerBusy;
    Press(1);
    DragTo(3);
    EXPECT_EQ(pointer.value, filelist::kPointerBusy);
    EXPECT_EQ(list->ItemText(3), "/data/Book1.xlsx");
}

// Press selects the row, so RemoveSelected takes the pressed item; both RemoveSelected and
// ClearItems set the dragged position back to 0.
TEST_F(FileListViewTest, RemovingOrClearingForgetsTheDraggedItem) {
    Fill(4);
    Press(2);
    Release(2);
    list->RemoveSelected();
    EXPECT_EQ(list->DraggedPosition(), 0);
    Press(1);
    Release(1);
    list->ClearItems();
    EXPECT_EQ(list->DraggedPosition(), 0);
    EXPECT_EQ(list->Count(), 0);
}

// For each pointer y, a swap onto item 20 is made while 20 sits at the edge of the view; the
// pinned boundaries are that 304 scrolls up, 305 to 364 don't scroll, and 365 scrolls down.
TEST_F(FileListViewTest, SwapScrollsByTheScreenRowOfThePointer) {
    Fill(40);
    QScrollBar* bar = list->verticalScrollBar();
    struct Case {
        int y;
        int scrollDelta;  // -1 up, 0 none, +1 down
    } cases[] = {{304, -1}, {305, 0}, {364, 0}, {365, +1}};
    for (const Case& c : cases) {
        // The hit item sits on the top row for an upward case, on the bottom
        // row for a downward one, so its neighbour is out of view.
        const int hit = 20;
        // Upward and no-scroll cases put item 20 on the top row and press item 21; the downward
        // case puts it on the bottom row and presses 19.
        list->scrollToItem(list->topLevelItem(hit - 1), c.scrollDelta > 0
                                                            ? QAbstractItemView::PositionAtBottom
                                                            : QAbstractItemView::PositionAtTop);
        // Read after scrollToItem, so only the swap's own scrolling is measured.
        const int before = bar->value();
        screenY = c.y;
        Press(hit + (c.scrollDelta > 0 ? -1 : 1));
        DragTo(hit);
        Release(hit);
        const int after = bar->value();
        if (c.scrollDelta < 0) {
            EXPECT_LT(after, before) << "y " << c.y;
        } else if (c.scrollDelta > 0) {
            EXPECT_GT(after, before) << "y " << c.y;
        } else {
            EXPECT_EQ(after, before) << "y " << c.y;
        }
    }
}

// A swap with pointer rows that would scroll, done at the very top and the very bottom, must leave
// the scroll bar where it was; the bottom swap still moves Book39 to position 40.
TEST_F(FileListViewTest, SwapAtTheEndsScrollsNothing) {
    Fill(40);
    QScrollBar* bar = list->verticalScrollBar();
    list->scrollToTop();
    screenY = 100;
    Press(2);
    DragTo(1);
    Release(1);
    EXPECT_EQ(bar->value(), 0);
    list->scrollToBottom();
    const int bottom = bar->value();
    screenY = 500;
    Press(39);
    DragTo(40);
    Release(40);
    EXPECT_EQ(bar->value(), bottom);
    EXPECT_EQ(list->ItemText(40), "/data/Book39.xlsx");
}

// Text data and non-file URLs are refused on drag enter, and dropping them doesn't reach the
// handler; local file URLs are accepted with the proposed copy action. The handler receives every
// path in order, and the folder is passed as it is, not opened.
TEST_F(FileListViewTest, DropOfLocalPathsReachesTheHandlerOthersAreRefused) {
    std::vector<std::vector<std::string>> drops;
    list->SetDropHandler([&](const std::vector<std::string>& paths) { drops.push_back(paths); });
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/data/a.xlsx")),
                   QUrl::fromLocalFile(QStringLiteral("/data/sub"))});
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com/a.xlsx"))});

    const QPoint at = list->viewport()->rect().center();
    for (QMimeData* data : {&text, &web}) {
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &enter);
        EXPECT_FALSE(enter.isAccepted()) << "no-drop pointer";
        QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &drop);
    }
    EXPECT_TRUE(drops.empty());

    QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction) << "the proposed effect is kept";
    QDropEvent drop(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0], (std::vector<std::string>{"/data/a.xlsx", "/data/sub"}));
}

// The view has the list tooltip, no in-place editing, single selection and no drag-out, and it
// accepts drops.
TEST_F(FileListViewTest, ReportViewWithToolTipAndNoInPlaceEditing) {
    EXPECT_EQ(list->toolTip().toStdString(), filelist::kListToolTip);
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(list->dragEnabled()) << "items never leave the list";
    EXPECT_TRUE(list->acceptDrops());
}

}  // namespace
