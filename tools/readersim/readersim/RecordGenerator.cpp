/*
 * Produces reproducible test data: card numbers drawn without repeats from a seeded mt19937, and
 * punches built day by day backward from a cut-off, with each working day giving every card one in
 * and one out punch. readerSeed mixes a scenario seed with a reader name, so each reader gets its
 * own stream that stays the same from run to run. When no first card is given, generateRecords
 * passes one draw of its own generator on to generateCardIds as that function's seed.
 */
#include "readersim/RecordGenerator.h"

#include <QSet>

#include <algorithm>
#include <random>

namespace readersim {

quint32 readerSeed(quint32 seed, const QString& name)
{
    // FNV-1a: qHash is salted per process and would break reproducibility.
    quint32 hash = 2166136261u ^ seed;
    for (const QChar c : name) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return hash;
}

// idDigits is clamped to 2..9 so that low, ten to the power idDigits-1, fits in quint32, and span
// counts the numbers with exactly that many digits: 4 digits gives low 1000, span 9000, ids
// 1000..9999. count is capped at span so that redrawing duplicates always ends; zero or negative
// count gives an empty list.
QStringList generateCardIds(quint32 seed, int count, int idDigits)
{
    std::mt19937 rng(seed);
    idDigits = std::clamp(idDigits, 2, 9);
    quint32 low = 1;
    for (int i = 1; i < idDigits; ++i)
        low *= 10;
    const quint32 span = low * 9;
    count = std::min<int>(count, int(span));
    QStringList ids;
    QSet<QString> seen;
    while (ids.size() < count) {
        const QString id = QString::number(low + rng() % span);
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    return ids;
}

QList<Record> generateRecords(quint32 seed, int count, const GeneratorOptions& options)
{
    QList<Record> records;
    if (count <= 0)
        return records;
    std::mt19937 rng(seed);
    QStringList cards;
    if (!options.firstCard.isEmpty()) {
        const qlonglong first = options.firstCard.toLongLong();
        // A firstCard that is not a number converts to 0, so the cards count up from 0.
        for (int i = 0; i < std::max(1, options.cards); ++i)
            cards.append(QString::number(first + i));
    } else {
        cards = generateCardIds(rng(), std::max(1, options.cards), options.idDigits);
    }
    const QDateTime until =
        options.until.isValid() ? options.until : QDateTime(QDate(2026, 3, 2), QTime(18, 0));
    QDate day = until.date();
    // Saturdays and Sundays give no punches; in times fall 07:00:00..08:59:59 and out times
    // 16:00:00..17:59:59, and on the day of until any punch at or after it is dropped.
    while (records.size() < count) {
        if (day.dayOfWeek() <= 5) {
            QList<Record> today;
            for (const QString& card : std::as_const(cards)) {
                const QTime in = QTime(7, 0).addSecs(int(rng() % 7200));
                const QTime out = QTime(16, 0).addSecs(int(rng() % 7200));
                const QDateTime inAt(day, in);
                const QDateTime outAt(day, out);
                if (inAt < until)
                    today.append({card, inAt, 'I'});
                if (outAt < until)
                    today.append({card, outAt, 'O'});
            }
            // Taking from the end of the sorted day and prepending keeps the result oldest first:
            // count 3 with a 07:10, b 07:40, a 16:20, b 17:05 yields b 07:40, a 16:20, b 17:05.
            std::stable_sort(today.begin(), today.end(),
                             [](const Record& a, const Record& b) { return a.time < b.time; });
            // Walking back in time: the latest punches of the day are kept when the count runs out.
            while (!today.isEmpty() && records.size() < count)
                records.prepend(today.takeLast());
        }
        day = day.addDays(-1);
    }
    return records;
}

} // namespace readersim
