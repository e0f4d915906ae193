/*
 * Shows the source files as a one-column Qt list whose items each carry a path and serve the
 * FileItems port by 1-based position. A press arms reordering and marks the dragged item; each
 * move while armed swaps the dragged path with the one under the pointer and moves the mark, so
 * the path travels by swaps until release disarms. Delete and double-click remove the selected
 * item. A drag is accepted only when every URL is a local file, and an accepted drop goes to the
 * drop handler.
 */
#include "file_list.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <stdexcept>

#include "fill_drop_mime.h"

namespace filelist {

namespace {

// The path is kept as its own bytes, so a name that is not valid UTF-8 still
// reaches the import run unchanged; the shown text is only for the eye.
constexpr int kPathRole = Qt::UserRole + 1;

std::string PathOf(const QTreeWidgetItem* item) {
    return item->data(0, kPathRole).toByteArray().toStdString();
}

void SetPath(QTreeWidgetItem* item, const std::string& path) {
    item->setData(0, kPathRole, QByteArray::fromStdString(path));
    item->setText(0, QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
}

}  // namespace

// Compares the stored path bytes exactly with each item's text from position 1 to Count; an empty
// list gives false.
bool IsInList(const FileItems& items, const std::string& text) {
    bool found = false;
    const int count = items.Count();
    for (int i = 1; i <= count; ++i) {
        if (items.ItemText(i) == text) found = true;
    }
    return found;
}

FileListView::FileListView(PointerState& windowPointer, QWidget* parent)
    : QTreeWidget(parent), pointer_(windowPointer), cursorPos_([] { return QCursor::pos(); }) {
    setColumnCount(1);
    setHeaderHidden(false);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);  // items never leave the list
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setAutoScroll(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    // Tracking delivers moves with no button held as well, so mouseMoveEvent also resets the idle
    // pointer then.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setToolTip(QString::fromUtf8(kListToolTip));
}

void FileListView::Append(const std::string& path) {
    auto* item = new QTreeWidgetItem();
    SetPath(item, path);
    addTopLevelItem(item);
}

int FileListView::Count() const { return topLevelItemCount(); }

std::string FileListView::ItemText(int index) const {
    QTreeWidgetItem* item = ItemAtPosition(index);
    // A position out of range throws rather than giving an empty path.
    if (!item) throw std::out_of_range("Index out of bounds");
    return PathOf(item);
}

QTreeWidgetItem* FileListView::ItemAtPosition(int position) const {
    // Positions are 1-based: 1 maps to Qt row 0, and 0 or anything past Count gives null.
    if (position < 1 || position > topLevelItemCount()) return nullptr;
    return topLevelItem(position - 1);
}

int FileListView::SelectedPosition() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) return 0;
    return indexOfTopLevelItem(selected.front()) + 1;
}

void FileListView::SelectPosition(int position) {
    QTreeWidgetItem* item = ItemAtPosition(position);
    if (!item) return;
    setCurrentItem(item);
    item->setSelected(true);
}

int FileListView::DraggedPosition() const {
    return dragged_ ? indexOfTopLevelItem(dragged_) + 1 : 0;
}

void FileListView::ForgetIfDragged(QTreeWidgetItem* item) {
    if (item == dragged_) dragged_ = nullptr;
}

void FileListView::RemoveSelected() {
    if (pointer_.Pointer() == kPointerBusy) return;
    if (topLevelItemCount() == 0) return;
    const int position = SelectedPosition();
    if (position == 0) return;
    QTreeWidgetItem* item = takeTopLevelItem(position - 1);
    // Clearing the mark before the delete keeps dragged_ from pointing at a freed item.
    ForgetIfDragged(item);
    delete item;
}

void FileListView::ClearItems() {
    // The mark goes first because clear() deletes every item.
    dragged_ = nullptr;
    clear();
}

void FileListView::ReorderStep(const QPoint& viewportPos, int screenY) {
    QTreeWidgetItem* hit = itemAt(viewportPos);
    if (!hit || !dragged_) return;
    // The same path under the pointer, whether the dragged item itself or a duplicate path, means
    // no swap.
    if (PathOf(hit) == PathOf(dragged_)) return;

    const std::string draggedPath = PathOf(dragged_);
    // Only the paths swap; the items stay in their rows, so the mark then moves to the hit row
    // where the dragged path now is.
    SetPath(dragged_, PathOf(hit));
    SetPath(hit, draggedPath);
    const int hitPosition = indexOfTopLevelItem(hit) + 1;
    clearSelection();
    SelectPosition(hitPosition);
    dragged_ = hit;

    // Above kScrollUpBelowY the row before the hit is scrolled into view, from kScrollDownFromY
    // down the row after it; between the two nothing scrolls.
    if (screenY < kScrollUpBelowY) {
        if (hitPosition - 1 > 0) scrollToItem(ItemAtPosition(hitPosition - 1));
    } else if (screenY >= kScrollDownFromY) {
        if (hitPosition + 1 <= topLevelItemCount()) scrollToItem(ItemAtPosition(hitPosition + 1));
    }
}

void FileListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        RemoveSelected();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Anywhere in the list, also below the last item.
    RemoveSelected();
    event->accept();
}

void FileListView::mousePressEvent(QMouseEvent* event) {
    // Any press arms reordering, even one on the blank area below the items.
    armed_ = true;
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (!item) {
        // A press on the blank area keeps the selected item.
        event->accept();
        return;
    }
    // The base handler selects the pressed item before the mark is read from the selection.
    QTreeWidget::mousePressEvent(event);
    // The item click: the selected item travels with the pointer.
    if (hasDragCursor_) viewport()->setCursor(dragCursor_);
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // With no selection after the press, the pressed item itself is marked.
    dragged_ = selected.isEmpty() ? item : selected.front();
}

void FileListView::mouseMoveEvent(QMouseEvent* event) {
    // Any move outside a busy command resets the pointer to the default.
    if (pointer_.Pointer() != kPointerBusy) pointer_.SetPointer(kPointerDefault);
    if (armed_) {
        // The vertical desktop position, not the viewport one, decides the scrolling.
        ReorderStep(event->position().toPoint(), cursorPos_().y());
        event->accept();
        return;
    }
    QTreeWidget::mouseMoveEvent(event);
}

void FileListView::mouseReleaseEvent(QMouseEvent* event) {
    armed_ = false;
    viewport()->unsetCursor();
    QTreeWidget::mouseReleaseEvent(event);
}

void FileListView::dragEnterEvent(QDragEnterEvent* event) {
    // The same local-path test as the drop, so any non-local URL is refused while still dragging.
    if (!event->mimeData() || !LocalPathsFromMime(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void FileListView::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData() || !LocalPathsFromMime(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void FileListView::dropEvent(QDropEvent* event) {
    const auto paths = event->mimeData() ? LocalPathsFromMime(*event->mimeData()) : std::nullopt;
    if (!paths) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drop is accepted even with no handler set; the paths then go nowhere.
    if (onDrop_) onDrop_(*paths);
}

}  // namespace filelist
