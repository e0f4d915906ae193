#include "time_zone.h"

#include <cstdlib>

namespace platform {

void PinLocalTimeZoneFile() {
    if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
}

}  // namespace platform
