// The window's pointers and icon: cursor files beside the program, and our own
// program icon drawn at the usual sizes.
#pragma once

#include <QCursor>
#include <QIcon>
#include <string>

namespace shell {

// The cursor in a .cur/.ico file with the hot spot the file gives; throws
// std::runtime_error when the file cannot be read as a picture.
QCursor LoadCursorFile(const std::string& path);

// Our own icon: a small sheet with a header row and a merge arrow.
QIcon ProgramIcon();

}  // namespace shell
