#include "qt_settings_store.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <stdexcept>

namespace platform {

namespace {

std::unique_ptr<QSettings> Open(const std::string& iniPath, const std::string& app) {
    if (!iniPath.empty()) {
        return std::make_unique<QSettings>(QString::fromStdString(iniPath), QSettings::IniFormat);
    }
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QString::fromStdString(app));
}

QString KeyPath(const std::string& section, const std::string& key) {
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

// Text that survives QString and the INI escaping unchanged: valid UTF-8
// without NUL characters. Anything else is stored as raw bytes.
bool StoresAsText(const std::string& value) {
    if (value.find('\0') != std::string::npos) return false;
    QByteArray bytes(value.data(), static_cast<qsizetype>(value.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

}  // namespace

std::optional<std::string> QSettingsStore::Read(const std::string& app, const std::string& section,
                                                const std::string& key) const {
    auto settings = Open(iniPath_, app);
    QVariant value = settings->value(KeyPath(section, key));
    if (!value.isValid()) return std::nullopt;
    switch (value.typeId()) {
        case QMetaType::QByteArray: {
            QByteArray bytes = value.toByteArray();
            return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
        }
        case QMetaType::QStringList:
            // Only a hand-edited file holds an unquoted list ("a, b").
            return value.toStringList().join(QStringLiteral(", ")).toStdString();
        default:
            return value.toString().toStdString();
    }
}

void QSettingsStore::Write(const std::string& app, const std::string& section,
                           const std::string& key, const std::string& value) {
    auto settings = Open(iniPath_, app);
    if (StoresAsText(value)) {
        settings->setValue(KeyPath(section, key), QString::fromStdString(value));
    } else {
        settings->setValue(KeyPath(section, key),
                           QByteArray(value.data(), static_cast<qsizetype>(value.size())));
    }
    settings->sync();
    if (settings->status() != QSettings::NoError) {
        throw std::runtime_error("Cannot write the settings file " +
                                 settings->fileName().toStdString());
    }
}

std::string QSettingsStore::FilePath(const std::string& app) const {
    return Open(iniPath_, app)->fileName().toStdString();
}

}  // namespace platform
