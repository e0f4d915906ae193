// Message boxes and the input box of the window program, on QMessageBox and
// QInputDialog.
#pragma once

#include <optional>
#include <string>

#include "message_box.h"

class QWidget;

namespace platform {

class QtMessageBoxService : public MessageBoxService {
  public:
    explicit QtMessageBoxService(QWidget* parent = nullptr) : parent_(parent) {}

    // The owner of the boxes; it must outlive every box shown while it is set.
    void SetParent(QWidget* parent) { parent_ = parent; }
    // The caption of boxes that give no title of their own; the window sets it
    // at start-up.
    void SetAppTitle(std::string title) { appTitle_ = std::move(title); }
    const std::string& AppTitle() const { return appTitle_; }

    // style = buttons (0 OK, 1 OK/Cancel, 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel)
    //       + icon (16 critical, 32 question, 48 exclamation, 64 information)
    //       + default button (0 first, 256 second, 512 third).
    // Returns 1 OK, 2 Cancel, 4 Retry, 6 Yes or 7 No.
    int MsgBox(const std::string& text, int style, const std::string& title = {}) override;
    std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText) override;

  private:
    std::string CaptionFor(const std::string& title) const {
        return title.empty() ? appTitle_ : title;
    }

    QWidget* parent_;
    std::string appTitle_;
};

// Box texts use CR LF and bare CR as line breaks; Qt labels break on LF only.
std::string DisplayLineBreaks(const std::string& text);

}  // namespace platform
