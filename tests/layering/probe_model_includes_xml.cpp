// Must not compile: the model knows no file format, so it does not see XML.
// The header in view first, then the one that must fail.
// clang-format off
#include "model.h"
#include "xml_sax.h"
// clang-format on
