/*
 * Splits a text at its line ends, cuts long lines into pieces and groups the pieces into pages.
 */
#include "editor/PrintLayout.h"

#include <QRegularExpression>

namespace tikora {

QList<QStringList> printPages(const QString& text, int width, int perPage)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(lineEnd);
    if (lines.size() > 1 && lines.constLast().isEmpty())
        lines.removeLast();

    QStringList printed;
    for (const QString& line : std::as_const(lines)) {
        // An empty line is kept here because the loop below adds nothing for it.
        if (line.isEmpty())
            printed << line;
        for (qsizetype at = 0; at < line.size(); at += width)
            printed << line.mid(at, width);
    }
    // An empty text splits into one empty line; clearing it leaves the single empty page.
    if (lines.size() == 1 && lines.constFirst().isEmpty())
        printed.clear();

    QList<QStringList> pages(1);
    for (qsizetype i = 0; i < printed.size(); ++i) {
        const bool last = i == printed.size() - 1;
        // With perPage 30, a 31st and last line joins the full page, so that page holds 31 lines.
        if (pages.constLast().size() >= perPage && !last)
            pages.append(QStringList());
        pages.last() << printed.at(i);
    }
    return pages;
}

} // namespace tikora
