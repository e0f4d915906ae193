// What the commands that fill the list need from the window: the items of the
// list and the window's pointer value.
#pragma once

#include <string>

namespace filelist {

// The items of the file list, numbered from 1.
class FileItems {
  public:
    virtual ~FileItems() = default;
    virtual void Append(const std::string& path) = 0;
    virtual int Count() const = 0;
    virtual std::string ItemText(int index) const = 0;
};

// The window's pointer value: 0 default arrow, 11 busy hourglass, 99 hand.
class PointerState {
  public:
    virtual ~PointerState() = default;
    virtual int Pointer() const = 0;
    virtual void SetPointer(int value) = 0;
};

inline constexpr int kPointerDefault = 0;
inline constexpr int kPointerBusy = 11;
inline constexpr int kPointerHand = 99;

// True when some item's text equals `text` exactly; visits every item.
bool IsInList(const FileItems& items, const std::string& text);

}  // namespace filelist
