// Must not compile: the window program wires the host's factory; it does not
// see the readers.
// The header in view first, then the one that must fail.
// clang-format off
#include "embedded_host.h"
#include "read_workbook.h"
// clang-format on
