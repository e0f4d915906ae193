// Must not compile: the command line's libraries do not include the Qt adapters.
#include "folder_scan.h"
#include "import_run.h"
#include "qt_message_box.h"
