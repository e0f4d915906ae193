// Must not compile: the window program wires the host's factory to the
// windows; it does not see the host's model.
// The header in view first, then the one that must fail.
// clang-format off
#include "embedded_host.h"
#include "model.h"
// clang-format on
