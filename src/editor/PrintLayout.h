#pragma once

#include <QList>
#include <QStringList>

namespace tikora {

// The longest printed line and the printed lines of a page.
constexpr int PrintLineWidth = 105;
constexpr int PrintLinesPerPage = 30;

// The printed lines of a text, page by page. The text is split at its line
// ends (a final line end starts no further line); a line longer than `width`
// is printed as pieces of `width` characters, the last one shorter, each piece
// a printed line. A page takes `perPage` printed lines, except that the very
// last one of the text never starts a page of its own: it goes on the full
// page as one more line. An empty text prints one empty page.
QList<QStringList> printPages(const QString& text, int width = PrintLineWidth,
                              int perPage = PrintLinesPerPage);

} // namespace tikora
