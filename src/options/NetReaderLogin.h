#pragma once

#include <QString>

namespace tikora {

class AppContext;

// After the connected network reader's login changed: offers to store the new
// user name or password in its directory row (and in CurrentNetReader, so the
// next connection logs in with it). Returns whether it was stored.
enum class LoginField { User, Password };
bool OfferNewLogin(AppContext& ctx, LoginField field, const QString& value);

// Whether `password` is the one stored for the connected network reader.
bool IsStoredNetPassword(const AppContext& ctx, const QString& password);

} // namespace tikora
