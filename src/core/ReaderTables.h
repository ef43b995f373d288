#pragma once

#include <QString>

namespace tikora {

class AppContext;

// The ID of the first Reader row with this address, "" when there is none.
QString ReaderIdByAddress(const AppContext& ctx, qint16 address);

// Fills CurrentNetReader's Name, User and Password from the [Internet Reader]
// row with this IP address; leaves them as they are when there is none.
void LoadNetReader(AppContext& ctx, const QString& ipAddress);

} // namespace tikora
