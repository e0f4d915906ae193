// The program's settings: texts under (Marrowind, Quorvane, key), and the
// conversions its readers apply.
#pragma once

#include <stdexcept>
#include <string>

#include "settings_store.h"

namespace platform {

inline constexpr const char* kSettingsApp = "Marrowind";
inline constexpr const char* kSettingsSection = "Quorvane";

// A stored text that a reader cannot convert.
class TypeMismatch : public std::runtime_error {
  public:
    TypeMismatch() : std::runtime_error("Type mismatch") {}
};

class Settings {
  public:
    explicit Settings(SettingsStore& store) : store_(store) {}
    // The stored text, or the default turned into text (1 -> "1", false -> "False").
    std::string GetSetting(const std::string& key, const std::string& def) const;
    std::string GetSetting(const std::string& key, const char* def) const {
        return GetSetting(key, std::string(def));
    }
    std::string GetSetting(const std::string& key, int def) const;
    std::string GetSetting(const std::string& key, bool def) const;
    void SaveSetting(const std::string& key, const std::string& value);

  private:
    SettingsStore& store_;
};

// "True"/"False" (any letter case) or a decimal number, 0 being false; anything
// else throws TypeMismatch.
bool ToBool(const std::string& text);
// A decimal integer (rounded half to even as the platform does); throws TypeMismatch.
int ToInt(const std::string& text);
// "True" or "False".
std::string BoolText(bool value);

}  // namespace platform
