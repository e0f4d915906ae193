// "Let the window process its pending messages once", as a seam so that engine
// code runs the same with or without a window.
#pragma once

namespace platform {

class EventPump {
  public:
    virtual ~EventPump() = default;
    virtual void ProcessEvents() = 0;
};

// For code running without an event loop (the command line, tests).
class NullEventPump : public EventPump {
  public:
    void ProcessEvents() override {}
};

}  // namespace platform
