/*
 * Turns one line of a poll file into a punch, and a punch back into a Clock.txt line. recognise
 * tries four line shapes in a fixed order and takes the first that fits, cutting out the ID, date
 * and time with a regular expression or at fixed columns. parsePollLine then drops any result with
 * an empty ID or with a date that isValidPollDate rejects.
 */
#include "protocol/PollLine.h"

#include <QDate>
#include <QRegularExpression>

namespace tikora {

namespace {

// Only trailing blanks are dropped; leading blanks stay part of the ID.
QString trimRight(const QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == QLatin1Char(' '))
        --n;
    return text.left(n);
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// "dd" + sep + "dd" + sep + "dd" at the start of `text`.
bool matchesPairs(QStringView text, QChar sep)
{
    // Eight characters are needed, so "12/31/24" passes with sep '/', and the seven-character
    // "12/31/2" fails.
    if (text.size() < 8)
        return false;
    for (int i : {0, 1, 3, 4, 6, 7}) {
        if (!isDigit(text.at(i)))
            return false;
    }
    return text.at(2) == sep && text.at(5) == sep;
}

std::optional<PollPunch> recognise(const QString& line)
{
    static const QRegularExpression recordLine(
        QStringLiteral("^(.*),(\\d\\d/\\d\\d/\\d\\d(?:\\d\\d)?),(\\d\\d:\\d\\d:\\d\\d)$"));
    // The greedy first group takes everything up to the last comma before the date, so
    // "AB,12,01/02/24,08:30:00" gives the ID "AB,12". This shape is tried first because such lines
    // also end in hh:mm:ss, and the third shape would cut the ID at the first comma.
    if (const auto m = recordLine.match(line); m.hasMatch())
        return PollPunch{trimRight(m.captured(1)), m.captured(2), m.captured(3)};

    if (line.size() >= 2 && line.at(1) == QLatin1Char(','))
        return PollPunch{trimRight(line.mid(20)), line.mid(2, 8), line.mid(11, 5)};

    if (line.size() >= 8 && matchesPairs(QStringView(line).right(8), QLatin1Char(':'))) {
        const qsizetype p = line.indexOf(QLatin1Char(','));
        if (p >= 0)
            return PollPunch{trimRight(line.left(p)), line.mid(p + 1, 10), line.mid(p + 12, 8)};
    }

    if (matchesPairs(line, QLatin1Char('/'))) {
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        const QString id = blank >= 0 ? line.mid(18, blank) : line.mid(18);
        return PollPunch{trimRight(id), line.left(8), line.mid(9, 5)};
    }
    return std::nullopt;
}

} // namespace

bool isValidPollDate(const QString& date)
{
    static const QRegularExpression shape(QStringLiteral("^(\\d\\d)/(\\d\\d)/(\\d\\d|\\d\\d\\d\\d)$"));
    const auto m = shape.match(date);
    if (!m.hasMatch())
        return false;
    const int a = m.captured(1).toInt();
    const int b = m.captured(2).toInt();
    int year = m.captured(3).toInt();
    if (m.captured(3).size() == 2)
        year += 2000;
    // The date may be read in either order. "13/05/24" fails as month 13 but passes as 13 May
    // 2024, while "02/30/24" fails both ways.
    return QDate::isValid(year, a, b) || QDate::isValid(year, b, a);
}

std::optional<PollPunch> parsePollLine(const QString& line)
{
    const auto punch = recognise(line);
    if (!punch || punch->id.isEmpty() || !isValidPollDate(punch->date))
        return std::nullopt;
    return punch;
}

QString clockLine(const PollPunch& punch)
{
    return punch.id + QLatin1Char(',') + punch.date + QLatin1Char(',') + punch.time;
}

} // namespace tikora
