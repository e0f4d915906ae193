// The Open dialog (CommonDialog1 in Open mode): the caller sets its file name,
// flags, title and filter before every showing and reads one result text back.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// Open-dialog flags, as the platform's file dialog numbers them.
inline constexpr long kOfnReadOnly = 0x1;
inline constexpr long kOfnAllowMultiSelect = 0x200;
inline constexpr long kOfnExplorer = 0x80000;
inline constexpr long kOfnLongNames = 0x200000;

// The dialog's result did not fit into its buffer.
inline constexpr int kBufferTooSmall = 20476;
inline constexpr int kDefaultMaxFileSize = 30000;

// A failure of the dialog itself, with the dialog's error number.
class DialogError : public std::runtime_error {
  public:
    DialogError(int number, const std::string& text) : std::runtime_error(text), number_(number) {}
    int Number() const { return number_; }

  private:
    int number_;
};

struct OpenDialogSettings {
    std::string fileName;
    long flags = 0;
    std::string title;
    // "Description|pattern|Description|pattern|", as the dialog takes it.
    std::string filter;
    int maxFileSize = kDefaultMaxFileSize;
};

class OpenDialog {
  public:
    virtual ~OpenDialog() = default;
    // Shows the dialog modally. Returns "" on cancel; one chosen file as its full
    // path; several as the folder, then every name, separated by NUL characters.
    // Throws DialogError(kBufferTooSmall) when that text, with its terminating
    // NULs, is longer than settings.maxFileSize characters.
    virtual std::string ShowOpen(const OpenDialogSettings& settings) = 0;
};

// The result text for the chosen full paths (all in one folder, as the dialog
// returns them), checked against the buffer size as ShowOpen describes.
std::string OpenDialogResult(const std::vector<std::string>& paths, int maxFileSize);

}  // namespace platform
