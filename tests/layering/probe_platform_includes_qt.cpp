// Must not compile: the platform interfaces link no Qt.
#include <QWidget>

#include "message_box.h"
