// The settings store on QSettings: INI format, per user. The application name
// is the organisation (one INI file per application), the section the group.
#pragma once

#include <optional>
#include <string>

#include "settings_store.h"

namespace platform {

class QSettingsStore : public SettingsStore {
  public:
    // The user's own store (~/.config/<app>.ini on Linux).
    QSettingsStore() = default;
    // Every application name maps to this one INI file (tests).
    explicit QSettingsStore(std::string iniPath) : iniPath_(std::move(iniPath)) {}

    // The stored text exactly as written; nullopt when the key is absent.
    // Reading never creates a file, group or key.
    std::optional<std::string> Read(const std::string& app, const std::string& section,
                                    const std::string& key) const override;
    // Stores the text and flushes it to disk, so another instance sees it at once.
    // Throws std::runtime_error when the file cannot be written.
    void Write(const std::string& app, const std::string& section, const std::string& key,
               const std::string& value) override;

    // The INI file that holds `app`'s settings.
    std::string FilePath(const std::string& app) const;

  private:
    std::string iniPath_;
};

}  // namespace platform
