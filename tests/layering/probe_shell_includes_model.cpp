// Must not compile: the window's widgets see the host interface only.
// The header in view first, then the one that must fail.
// clang-format off
#include "host.h"
#include "model.h"
// clang-format on
