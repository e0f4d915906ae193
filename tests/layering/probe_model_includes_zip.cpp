// Must not compile: the model knows no file format, so it does not see zip.
// The header in view first, then the one that must fail.
// clang-format off
#include "model.h"
#include "zip_archive.h"
// clang-format on
