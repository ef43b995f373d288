#pragma once

#include <QString>
#include <QVariant>

namespace tikora {

class AppContext;

// Registry keys and the settings the program adds of its own to the classic
// set: a default credential or address is a setting, never a literal.
namespace setting {
inline const QString Application = QStringLiteral("Application");
inline const QString Communication = QStringLiteral("Communication");
inline const QString Reader = QStringLiteral("Reader");

// Communication/PortDevice<N>: the device port number N stands for.
QString portDeviceField(int port);
// Reader/LoginUser, Reader/LoginPassword: the login window's initial texts.
inline const QString LoginUser = QStringLiteral("LoginUser");
inline const QString LoginPassword = QStringLiteral("LoginPassword");
inline const QString LoginUserDefault = QStringLiteral("wlx");
inline const QString LoginPasswordDefault = QStringLiteral("tulipbay");
// Reader/DCPassword: the data-collector password window's initial existing
// password; Reader/DCClearedPassword: the password that clearing gives the
// reader (the reader takes it as "no protection").
inline const QString DCPassword = QStringLiteral("DCPassword");
inline const QString DCClearedPassword = QStringLiteral("DCClearedPassword");
inline const QString DCPasswordDefault = QStringLiteral("48263");
// Application/WebFAQ, WebVarkel, WebBrundle: the Help menu's web pages.
inline const QString WebFAQ = QStringLiteral("WebFAQ");
inline const QString WebVarkel = QStringLiteral("WebVarkel");
inline const QString WebBrundle = QStringLiteral("WebBrundle");
inline const QString WebFAQDefault = QStringLiteral("https://www.brundle.com/tikora/faq.html");
inline const QString WebVarkelDefault = QStringLiteral("https://www.varkel.com/");
inline const QString WebBrundleDefault = QStringLiteral("https://www.brundle.com/");
} // namespace setting

// Fills the shared records from the Registry and the reader tables. A field
// that cannot be read is reported and keeps its value; loading goes on.
void LoadSettings(AppContext& ctx);

// Stores one setting (inserted, or the existing row updated). A failed write
// is reported through ShowError; returns whether it was stored.
bool PutSetting(AppContext& ctx, const QString& key, const QString& field, const QVariant& value);

// Changes a setting in one step: checks the value (CheckSetting; a refusal
// is shown and nothing changes), stores it and, once stored, puts it into
// the shared record that mirrors it (CommSettings.Port for Communication/Port
// and so on; by the rules LoadSettings reads it with). The two never
// disagree. The Reader key's defaults have no mirror: the current reader is
// chosen through the reader session.
bool ChangeSetting(AppContext& ctx, const QString& key, const QString& field, const QVariant& value);
// Whether a shared record mirrors the setting.
bool isMirroredSetting(const QString& key, const QString& field);

// Copies the Registry and Reader rows of another settings database into this
// one (a row of the other file replaces the row with the same key here).
// Reports the outcome to the operator; returns whether it succeeded. The
// caller reloads the settings afterwards, also after a failure.
bool ImportSettingsDatabase(AppContext& ctx, const QString& path);

} // namespace tikora
