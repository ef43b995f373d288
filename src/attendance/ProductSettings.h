#pragma once

#include <QString>

namespace tikora {

class AppContext;
class Operator;

// Where the companion products keep their work-week rules: product path
// and section under "Software\Brundle" of the machine's settings.
inline const QString PeltoProductPath = QStringLiteral("VARKEL Pelto\\2.6.4");
inline const QString PeltoSection = QStringLiteral("Company Settings");
inline const QString GardoProductPath = QStringLiteral("Varkel Gardo\\6.0");
inline const QString GardoSection = QStringLiteral("Company");

// On Windows the products' keys under the local-machine root of the
// registry; elsewhere the file Brundle.ini in the program folder, whose
// sections are the same key paths ("[Software\Brundle\VARKEL Pelto\2.6.4\Company Settings]").
QString productSettingsFile(const AppContext& ctx);

// Reads one value. When the section is missing it is created and the value
// written with its default; a missing or empty value gives the default
// without writing anything. Errors are shown (ShowRegistryError) and give
// the default. The store is only written when a default must be.
QString ReadProductSetting(AppContext& ctx, const QString& productPath, const QString& section,
                           const QString& name, const QString& fallback);

// Stores one value (tikora-cli product-settings set); false after showing the error.
bool WriteProductSetting(AppContext& ctx, const QString& productPath, const QString& section,
                         const QString& name, const QString& value);

// Shows the registry errors the operator must know of; other codes show nothing.
void ShowRegistryError(Operator& op, int code);

// Fill AttendanceSettings from the product's values. Each field on its own: a
// value that cannot be read leaves its field as it was. Gardo keeps RoundTotal.
void LoadPeltoSettings(AppContext& ctx);
void LoadGardoSettings(AppContext& ctx);
// The values of the product the data source names (Pelto or Gardo); nothing
// for text files.
void LoadProductSettings(AppContext& ctx);

// Registry error codes the program reports.
namespace regerr {
inline constexpr int AccessDenied = 5;
inline constexpr int OutOfMemory = 14;
inline constexpr int InvalidParameter = 87;
inline constexpr int Corrupt = 1009;
inline constexpr int BadKey = 1010;
inline constexpr int CannotOpen = 1011;
inline constexpr int CannotWrite = 1013;
inline constexpr int NotFound = 2;
} // namespace regerr

} // namespace tikora
