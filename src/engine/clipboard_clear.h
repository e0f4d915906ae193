// Emptying the clipboard after each source file, so that it does not keep the
// last copied block once the source host is gone.
#pragma once

#include "clipboard.h"

namespace engine {

inline constexpr int kClipboardClearAttempts = 1000;

// Tries to empty the clipboard up to 1000 times, back to back, and stops at the
// first success. Reports nothing and never throws: a clipboard that stays busy
// is left as it is.
void ClearClipboard(platform::Clipboard& clipboard) noexcept;

}  // namespace engine
