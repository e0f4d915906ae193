// Must not compile: the command line sees the embedded host's factory, not
// its operations.
// The header in view first, then the one that must fail.
// clang-format off
#include "embedded_host.h"
#include "cell_entry.h"
// clang-format on
