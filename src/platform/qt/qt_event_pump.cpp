#include "qt_event_pump.h"

#include <QCoreApplication>

namespace platform {

void QtEventPump::ProcessEvents() {
    // Without an application object there is no event loop to yield to.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace platform
