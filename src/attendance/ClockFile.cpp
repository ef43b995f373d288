/*
 * Parses the clock text file into punches. readPunchDate and readPunchTime each check one field,
 * and parseClockLine splits a line on its last two commas and calls both. readClockFile reads the
 * file line by line, counts the lines it cannot parse and sorts the punches by ID, date and time.
 */
#include "attendance/ClockFile.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>

namespace tikora {

QDate readPunchDate(const QString& text, int dateFormat)
{
    static const QRegularExpression shape(QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{2}|\\d{4})\\s*$"));
    const auto m = shape.match(text);
    if (!m.hasMatch())
        return {};
    const int first = m.captured(1).toInt();
    const int second = m.captured(2).toInt();
    int year = m.captured(3).toInt();
    // Two digits always mean 2000 onward: "05" becomes 2005, and "99" becomes 2099.
    if (m.captured(3).size() == 2)
        year += 2000;
    const int month = dateFormat == 0 ? first : second;
    const int day = dateFormat == 0 ? second : first;
    // Combinations that match the pattern but not the calendar, such as 02/30/24, give an invalid
    // date.
    return QDate::isValid(year, month, day) ? QDate(year, month, day) : QDate();
}

QTime readPunchTime(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*$"));
    const auto m = shape.match(text);
    if (!m.hasMatch())
        return {};
    const int hour = m.captured(1).toInt();
    const int minute = m.captured(2).toInt();
    // Seconds above 59 reject the time, even though the seconds are then dropped.
    if (hour > 23 || minute > 59 || (m.hasCaptured(3) && m.captured(3).toInt() > 59))
        return {};
    return QTime(hour, minute);
}

std::optional<ClockPunch> parseClockLine(const QString& line, int dateFormat)
{
    const qsizetype timeComma = line.lastIndexOf(QLatin1Char(','));
    if (timeComma <= 0)
        return std::nullopt;
    // Searching from before the time comma finds the comma in front of it. A result of 0 or -1
    // means an empty ID or no second comma. For example, "A,7,03/04/24,08:15" gives the ID "A,7".
    const qsizetype dateComma = line.lastIndexOf(QLatin1Char(','), timeComma - 1);
    if (dateComma <= 0)
        return std::nullopt;
    ClockPunch punch;
    punch.id = line.left(dateComma);
    // Only trailing spaces are removed; leading spaces stay part of the ID.
    while (punch.id.endsWith(QLatin1Char(' ')))
        punch.id.chop(1);
    punch.date = readPunchDate(line.mid(dateComma + 1, timeComma - dateComma - 1), dateFormat);
    punch.time = readPunchTime(line.mid(timeComma + 1));
    if (punch.id.isEmpty() || !punch.date.isValid() || !punch.time.isValid())
        return std::nullopt;
    return punch;
}

bool readClockFile(const QString& path, int dateFormat, ClockFileContents* contents, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    contents->punches.clear();
    contents->unreadable = 0;
    while (!file.atEnd()) {
        QByteArray bytes = file.readLine();
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        if (bytes.trimmed().isEmpty())
            continue;
        if (auto punch = parseClockLine(QString::fromLatin1(bytes), dateFormat))
            contents->punches.append(std::move(*punch));
        else
            ++contents->unreadable;
    }
    // A read error after the loop fails the whole file, and the contents then hold only what was
    // read so far.
    if (file.error() != QFile::NoError) {
        *error = file.errorString();
        return false;
    }
    // The stable sort keeps file order among punches with the same ID, date and minute.
    std::stable_sort(contents->punches.begin(), contents->punches.end(),
                     [](const ClockPunch& a, const ClockPunch& b) {
                         if (a.id != b.id)
                             return a.id < b.id;
                         if (a.date != b.date)
                             return a.date < b.date;
                         return a.time < b.time;
                     });
    return true;
}

} // namespace tikora
