// Must not compile: qv_engine does not link the embedded host.
#include "embedded_host.h"
#include "import_run.h"
