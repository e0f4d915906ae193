// The event pump of the window program: lets Qt process pending events once.
#pragma once

#include "event_pump.h"

namespace platform {

class QtEventPump : public EventPump {
  public:
    void ProcessEvents() override;
};

}  // namespace platform
