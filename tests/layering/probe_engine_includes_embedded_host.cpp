// Must not compile: qv_engine does not link the embedded host.
#include "import_run.h"
#include "embedded_host.h"
