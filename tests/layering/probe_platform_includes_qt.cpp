// Must not compile: the platform interfaces link no Qt.
#include "message_box.h"
#include <QWidget>
