// The per-user key/value store: every value is a text addressed by
// (application, section, key).
#pragma once

#include <optional>
#include <string>

namespace platform {

class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    virtual std::optional<std::string> Read(const std::string& app, const std::string& section,
                                            const std::string& key) const = 0;
    virtual void Write(const std::string& app, const std::string& section, const std::string& key,
                       const std::string& value) = 0;
};

}  // namespace platform
