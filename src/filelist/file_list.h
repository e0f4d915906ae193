// ListView1: the list of source files, one item per path, in import order.
//
// The list edits itself: Delete and double-click remove the selected item,
// dragging with a button held swaps the dragged item's path with the path under
// the pointer. Removal respects the window's busy pointer; reordering does not,
// so the user can reorder while a long command yields.
#pragma once

#include <QCursor>
#include <QPoint>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "list_ports.h"

namespace filelist {

// Delete key, as the key-down event numbers it.
inline constexpr int kDeleteKeyCode = 46;
// Screen rows that decide the automatic scrolling of a drag swap.
inline constexpr int kScrollUpBelowY = 305;
inline constexpr int kScrollDownFromY = 365;
inline constexpr const char* kListToolTip =
    "Drag and drop files here. Double-click item to remove it. Move | line to right and out of "
    "window to reveal full names.";

class FileListView : public QTreeWidget, public FileItems {
    Q_OBJECT
  public:
    FileListView(PointerState& windowPointer, QWidget* parent = nullptr);

    // FileItems: append, count and item text (1-based).
    void Append(const std::string& path) override;
    int Count() const override;
    std::string ItemText(int index) const override;

    // Delete key and double-click: removes the selected item unless busy.
    void RemoveSelected();
    // Removes every item (the caller tests the busy pointer).
    void ClearItems();

    // 1-based position of the selected item, 0 when none.
    int SelectedPosition() const;
    void SelectPosition(int position);
    // 1-based position of the dragged item, 0 when none.
    int DraggedPosition() const;
    bool DragArmed() const { return armed_; }

    // One reorder step for the pointer at `viewportPos`; `screenY` is the
    // pointer's vertical desktop position that decides the scrolling.
    void ReorderStep(const QPoint& viewportPos, int screenY);

    // The pointer shown while an item is dragged (default: the arrow).
    void SetDragCursor(const QCursor& cursor) {
        dragCursor_ = cursor;
        hasDragCursor_ = true;
    }
    // Where the pointer is on the desktop (QCursor::pos by default).
    void SetCursorPosSource(std::function<QPoint()> source) { cursorPos_ = std::move(source); }
    // Receives the local paths of every accepted drop.
    void SetDropHandler(std::function<void(const std::vector<std::string>&)> handler) {
        onDrop_ = std::move(handler);
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    QTreeWidgetItem* ItemAtPosition(int position) const;
    void ForgetIfDragged(QTreeWidgetItem* item);

    PointerState& pointer_;
    bool armed_ = false;
    QTreeWidgetItem* dragged_ = nullptr;
    QCursor dragCursor_;
    bool hasDragCursor_ = false;
    std::function<QPoint()> cursorPos_;
    std::function<void(const std::vector<std::string>&)> onDrop_;
};

}  // namespace filelist
