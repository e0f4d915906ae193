// The local time zone, read from its file once.
#pragma once

namespace platform {

// When TZ is not set, the C library looks at /etc/localtime again on every
// local-time conversion (a file status call each time; the zip reader converts
// the time stamp of every entry it lists). Naming that same file in TZ
// (":/etc/localtime", which the C library and Qt both read as the default zone)
// keeps the zone as it is and lets the library read it once. A TZ already set is
// left alone. Call at start-up, before any thread starts: it changes the
// environment.
void PinLocalTimeZoneFile();

}  // namespace platform
