#include "clipboard_clear.h"

namespace engine {

void ClearClipboard(platform::Clipboard& clipboard) noexcept {
    for (int attempt = 0; attempt < kClipboardClearAttempts; ++attempt) {
        bool cleared = false;
        try {
            cleared = clipboard.Clear();
        } catch (...) {
            // A failing clear is one more unsuccessful attempt.
        }
        if (cleared) return;
    }
}

}  // namespace engine
