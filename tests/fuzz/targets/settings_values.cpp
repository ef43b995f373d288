// Setting values as the settings database may hold them (typed by hand,
// left by older versions): the leading number and the 16-bit values read
// from it, and the companion database's location ("Data File"). Properties:
// a 16-bit value is the rounded leading number and fits; a value the program
// writes reads back as the same number; a server location has a host, a
// database and a port a connection can use.
#include "FuzzSupport.h"
#include "core/CompanionDatabase.h"
#include "core/SettingsStore.h"

#include <cmath>

using namespace tikora;
using tikora::fuzz::visible;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tikora::fuzz::Input in(data, size);
    const QString text = QString::fromUtf8(in.rest());

    const double n = leadingNumber(text);
    FUZZ_CHECK(!std::isnan(n), "a leading number that is not a number", visible(text));
    const auto small = toInt16(text);
    if (small) {
        FUZZ_CHECK(std::fabs(double(*small) - n) <= 0.5, "a 16-bit value far from the leading number",
                   visible(text));
        // The program stores numbers as plain decimal text; they read back the same.
        FUZZ_CHECK(toInt16(settingText(QVariant(int(*small)))) == small,
                   "a stored number reads back otherwise", visible(text));
    } else {
        FUZZ_CHECK(!std::isfinite(n) || std::nearbyint(n) < -32768.0 || std::nearbyint(n) > 32767.0,
                   "a number in range refused", visible(text));
    }

    const CompanionLocation location = parseCompanionLocation(text);
    if (location.kind == CompanionLocation::Kind::PostgreSQL) {
        FUZZ_CHECK(!location.host.isEmpty() && !location.database.isEmpty(),
                   "a server without a host or a database", visible(text));
        FUZZ_CHECK(location.port >= 1 && location.port <= 65535, "a server port no connection can use",
                   visible(text));
    } else if (location.kind == CompanionLocation::Kind::SQLiteFile) {
        FUZZ_CHECK(!location.path.isEmpty() && location.path == location.path.trimmed(),
                   "a database file without a name", visible(text));
    }
    return 0;
}
