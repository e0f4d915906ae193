// The Open dialog of the window program, on QFileDialog.
#pragma once

#include <string>
#include <vector>

#include "open_dialog.h"

class QWidget;

namespace platform {

// The filter string turned into Qt name filters ("Excel Files (*.xl*)").
std::vector<std::string> QtNameFilters(const std::string& filter);

// ShowOpen on QFileDialog.
class QtOpenDialog : public OpenDialog {
  public:
    explicit QtOpenDialog(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }
    std::string ShowOpen(const OpenDialogSettings& settings) override;

  private:
    QWidget* parent_;
};

}  // namespace platform
