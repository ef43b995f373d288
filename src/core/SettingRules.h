#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tikora {

// What each setting the program reads may hold. A value stored by hand (the
// command line) is checked here before it is written, so that a typing
// mistake is refused at once instead of breaking the next run.

// The fields of a key that the program knows, in a readable order; empty for
// an unknown key.
QStringList KnownSettingFields(const QString& key);
QStringList KnownSettingKeys();

// Why `value` cannot be stored as this setting (an unknown key or field, a
// value of the wrong type or out of range); nothing when it can.
std::optional<QString> CheckSetting(const QString& key, const QString& field, const QString& value);

} // namespace tikora
