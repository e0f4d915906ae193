// The clipboard that ClearClipboard empties.
#pragma once

namespace platform {

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // One attempt to empty the clipboard; false when it failed.
    virtual bool Clear() = 0;
};

}  // namespace platform
