// Must not compile: a format reader fills the model; it does not see the host
// that uses it.
// The header in view first, then the one that must fail.
// clang-format off
#include "xlsx_sheet.h"
#include "embedded_host.h"
// clang-format on
