// Must not compile: one format's reader does not see another's inside.
// The header in view first, then the one that must fail.
// clang-format off
#include "ods_styles.h"
#include "xlsx_sheet.h"
// clang-format on
