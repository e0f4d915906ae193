// Message boxes and the modal input box, behind one service so that tests can
// script every answer.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Style values and answers as the message-box call of the platform numbers them.
enum BoxStyle : int { kOkOnly = 0, kYesNo = 4, kExclamation = 48 };
enum BoxAnswer : int { kOk = 1, kYes = 6, kNo = 7 };

class MessageBoxService {
  public:
    virtual ~MessageBoxService() = default;
    // Shows `text` with the buttons and icon of `style`; an empty title means the
    // application title. Returns the answer (kOk, kYes or kNo).
    virtual int MsgBox(const std::string& text, int style, const std::string& title = {}) = 0;
    // Modal text prompt; std::nullopt when cancelled.
    virtual std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                                const std::string& defaultText) = 0;
};

}  // namespace platform
