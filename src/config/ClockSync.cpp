/*
 * Reads or sets the clocks of one reader or of every reader in the settings database, and returns
 * one report per reader. targets picks the readers by interface: TCP/IP gives the one current
 * network reader, RS232 or a single-reader request gives the current reader, and RS485 with
 * allReaders gives each row of the Reader table in address order. withReader puts each RS485
 * target into ctx.CurrentReader for its exchange, so the session's commands reach it, and restores
 * the previous reader afterwards. read copies a GetReaderTime reading into the report, including
 * the reader clock's offset in whole seconds from a reference time.
 */
#include "config/ClockSync.h"

#include "core/AppContext.h"
#include "core/Wait.h"
#include "session/ReaderSession.h"

#include <QSqlQuery>

namespace tikora {

namespace {

struct Target
{
    QString name;
    // -1 marks a target without an RS485 address; TCP/IP and RS232 targets always carry it.
    qint16 address = -1;
};

// The readers a command goes to.
QList<Target> targets(const AppContext& ctx, bool allReaders)
{
    const qint16 interface = ctx.CommSettings.Interface;
    if (interface == TcpIp)
        return {
            {ctx.CurrentNetReader.Name.isEmpty() ? ctx.CurrentNetReader.IPAddress : ctx.CurrentNetReader.Name,
             -1}};
    // Only an RS485 current reader keeps its address here; on RS232 the address is forced to -1.
    if (interface == RS232 || !allReaders)
        return {{ctx.CurrentReader.ID, interface == RS485 ? ctx.CurrentReader.Address : qint16(-1)}};
    QList<Target> list;
    QSqlQuery query(ctx.SettingsDb.db());
    // When the query fails the list stays empty, so the callers return no reports at all.
    if (query.exec(QStringLiteral("SELECT \"ID\", \"Address\" FROM \"Reader\" ORDER BY \"Address\""))) {
        while (query.next())
            list.append({query.value(0).toString(), qint16(query.value(1).toInt())});
    }
    return list;
}

// Runs `work` with `target` as the current reader, then puts the current
// reader back.
template <class F> void withReader(AppContext& ctx, const Target& target, F work)
{
    if (ctx.CommSettings.Interface != RS485) {
        work();
        return;
    }
    const auto saved = ctx.CurrentReader;
    ctx.CurrentReader.ID = target.name;
    ctx.CurrentReader.Address = target.address;
    work();
    ctx.CurrentReader = saved;
}

void read(ReaderSession& session, ReaderClockReport& report, const QDateTime& reference,
          const QDateTime& referenceAt)
{
    const std::optional<ClockReading> reading = GetReaderTime(session);
    // Nothing sent, or an empty reply, leaves the report unanswered and its offset unset.
    if (!reading || !reading->answered)
        return;
    report.answered = true;
    report.shown = reading->shown;
    if (reading->clock) {
        // What the computer's clock (or the time set) reads now, to the second.
        const QDateTime now = reference.addMSecs(referenceAt.msecsTo(reading->receivedAt));
        const QDateTime second = now.addMSecs(-now.time().msec());
        report.offsetSeconds = second.secsTo(reading->clock->time);
    }
}

} // namespace

QList<ReaderClockReport> ReadReaderClocks(ReaderSession& session, bool allReaders)
{
    AppContext& ctx = session.ctx();
    QList<ReaderClockReport> reports;
    for (const Target& target : targets(ctx, allReaders)) {
        ReaderClockReport report;
        report.reader = target.name;
        report.address = target.address;
        withReader(ctx, target, [&] {
            // Reference and reference moment are the same instant, so the offset is measured
            // against the computer's own clock at receipt.
            const QDateTime now = ctx.clock.now();
            read(session, report, now, now);
        });
        reports.append(report);
    }
    return reports;
}

QList<ReaderClockReport> SetReaderClocks(ReaderSession& session, bool allReaders,
                                         const std::optional<QDateTime>& at)
{
    AppContext& ctx = session.ctx();
    QList<ReaderClockReport> reports;
    // The given time runs on from the moment the command started.
    QDateTime started = ctx.clock.now();
    // The start is cut to a whole second, so the given time advances by elapsed time measured from
    // that second.
    started = started.addMSecs(-started.time().msec());
    for (const Target& target : targets(ctx, allReaders)) {
        ReaderClockReport report;
        report.reader = target.name;
        report.address = target.address;
        withReader(ctx, target, [&] {
            // Readers keep whole seconds: send at the start of one.
            const int msec = ctx.clock.now().time().msec();
            if (msec > 0)
                pause(1000 - msec);
            const QDateTime now = ctx.clock.now();
            // Example: given 08:00:00, started 10:00:00, now 10:00:05 gives 08:00:05, so each
            // later reader in the loop gets the given time plus the time spent so far.
            const QDateTime value = at ? at->addMSecs(started.msecsTo(now)) : now;
            const QDateTime second = value.addMSecs(-value.time().msec());
            report.set = SetReaderTime(session, second.date(), second.time(), second.date().dayOfWeek());
            if (report.set == ClockSetResult::Set)
                read(session, report, value, now);
        });
        reports.append(report);
    }
    return reports;
}

} // namespace tikora
