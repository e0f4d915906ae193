#include "time_zone.h"

#include <cstdlib>

namespace platform {

void PinLocalTimeZoneFile() {
    ::setenv("TZ", ":/etc/localtime", 0);  // 0: a TZ already set stays
}

}  // namespace platform
