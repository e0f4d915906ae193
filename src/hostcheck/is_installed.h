// The start-up probe: can a spreadsheet host instance be created at all?
#pragma once

#include <functional>

#include "host.h"
#include "message_box.h"

namespace hostcheck {

// The five paragraphs shown when no host instance can be created.
extern const char* const kNotInstalledText;

// Creates one host instance and releases it at once. Returns true when that
// worked; otherwise shows the message (application title, OK only) and calls
// `endProgram`, then returns false.
bool IsInstalled(host::HostFactory& hosts, platform::MessageBoxService& boxes,
                 const std::function<void()>& endProgram);

}  // namespace hostcheck
