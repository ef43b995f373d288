/*
 * Reads or sets the clocks of the current reader, or of every reader in the RS485 reader list, and
 * builds one report per target. targets() turns the interface and the reader list into names,
 * reported addresses and optional addressed targets. Skipped list rows keep their reason and are
 * never contacted. read() asks a reader for its time and turns the reply into an offset against a
 * reference time, moved forward by the milliseconds elapsed until the reply arrived. Setting waits
 * for a second boundary for each reader, and reads the clock back only after a successful set.
 */
#include "options/ClockSync.h"

#include "core/AppContext.h"
#include "core/Wait.h"
#include "session/ReaderList.h"
#include "session/ReaderSession.h"

namespace tikora {

namespace {

// One reader to contact. A non-empty skipped reason means it still gets a report, but no exchange.
struct Target
{
    QString name;
    qint16 address = -1;                // as reported: the RS485 address, -1 otherwise
    std::optional<ReaderTarget> reader; // none: the current reader
    QString skipped;
};

// The readers a command goes to.
QList<Target> targets(AppContext& ctx, bool allReaders)
{
    // TCP/IP has one network reader, named by its list name or, when that is empty, by its IP
    // address.
    const qint16 interface = ctx.CommSettings.Interface;
    if (interface == TcpIp)
        return {
            {ctx.CurrentNetReader.Name.isEmpty() ? ctx.CurrentNetReader.IPAddress : ctx.CurrentNetReader.Name,
             -1,
             std::nullopt,
             {}}};
    // On RS232, or on any interface when allReaders is false, only the current reader is targeted,
    // and its address is reported only on RS485.
    if (interface == RS232 || !allReaders)
        return {{ctx.CurrentReader.ID,
                 interface == RS485 ? ctx.CurrentReader.Address : qint16(-1),
                 std::nullopt,
                 {}}};
    QList<Target> list;
    const std::optional<ReaderList> readers = GetRecordset(ctx);
    // Without a reader list the result is empty, so no reports come back at all.
    if (!readers)
        return list;
    for (const ListedReader& reader : readers->readers)
        list.append({reader.id, reader.address, ReaderTarget::at(reader.address), {}});
    // Skipped rows follow all served readers, in list order.
    for (const SkippedReader& row : readers->skipped)
        list.append({row.id, -1, std::nullopt, row.why()});
    return list;
}

void read(ReaderSession& session, const Target& target, ReaderClockReport& report, const QDateTime& reference,
          const QDateTime& referenceAt)
{
    const std::optional<ClockReading> reading =
        target.reader ? GetReaderTime(session, *target.reader) : GetReaderTime(session);
    // With no reading or no answer, answered stays false and no offset is set.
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
        report.skipped = target.skipped;
        if (report.skipped.isEmpty()) {
            // One instant serves as both the reference and its moment, so the offset is measured
            // against the computer's own clock.
            const QDateTime now = ctx.clock.now();
            read(session, target, report, now, now);
        }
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
    // The start is truncated to a whole second, so the elapsed time added to `at` counts from that
    // second.
    started = started.addMSecs(-started.time().msec());
    for (const Target& target : targets(ctx, allReaders)) {
        ReaderClockReport report;
        report.reader = target.name;
        report.address = target.address;
        report.skipped = target.skipped;
        if (!report.skipped.isEmpty()) {
            reports.append(report);
            continue;
        }
        {
            // Readers keep whole seconds: send at the start of one.
            const int msec = ctx.clock.now().time().msec();
            // Example: at 12:00:07.300 this waits 700 ms, and at a msec of 0 it sends at once.
            if (msec > 0)
                pause(1000 - msec);
            const QDateTime now = ctx.clock.now();
            // With `at`, the time set is `at` plus the time elapsed since the start. For example,
            // `at` 08:00:00 with 4.01 s elapsed becomes 08:00:04 after truncation.
            const QDateTime value = at ? at->addMSecs(started.msecsTo(now)) : now;
            const QDateTime second = value.addMSecs(-value.time().msec());
            // Qt numbers the days 1 for Monday through 7 for Sunday, and this value is sent
            // alongside the date.
            const int weekday = second.date().dayOfWeek();
            report.set = target.reader
                             ? SetReaderTime(session, *target.reader, second.date(), second.time(), weekday)
                             : SetReaderTime(session, second.date(), second.time(), weekday);
            // The read-back uses `value` at `now` as its reference, so the offset is measured from
            // the time that was sent.
            if (report.set == ClockSetResult::Set)
                read(session, target, report, value, now);
        }
        reports.append(report);
    }
    return reports;
}

} // namespace tikora
