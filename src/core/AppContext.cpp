/*
 * Builds the shared context from its operator, clock and timing, and reads program settings with a
 * fallback when the settings store is closed.
 */
#include "core/AppContext.h"

namespace tikora {

AppContext::AppContext(Operator& op_, const Clock& clock_, Timing timing_)
    : op(op_), clock(clock_), timing(timing_)
{
}

AppContext::~AppContext() = default;

QString AppContext::setting(const QString& key, const QString& field, const QString& fallback) const
{
    return SettingsDb.isOpen() ? SettingsDb.value(key, field, fallback) : fallback;
}

} // namespace tikora
