#pragma once

#include "core/Records.h"

#include <QList>
#include <QString>
#include <optional>

namespace tikora {

class AppContext;
class TextSink;

// A reader of the RS485 reader list with an address a frame can carry.
struct ListedReader
{
    QString id;
    qint16 address = NoAddress;
};

// A row of the list that no walk serves: its address as stored.
struct SkippedReader
{
    QString id;
    QString address;
    // "its address "300" is not a reader address (0-126)"
    QString why() const;
    // "Reader Far skipped: its address "300" is not a reader address (0-126)"
    QString line() const;
};

// The RS485 reader list as the walks over all readers serve it (access
// lists, clocks, polling): the rows of the Reader table by ascending address.
// A row whose address cannot be read or is no reader address (0 to 126) is
// left out and named in `skipped`: nothing goes to an address the list does
// not name, and such a row never becomes reader 0.
struct ReaderList
{
    QList<ListedReader> readers;
    QList<SkippedReader> skipped;

    QList<qint16> addresses() const;
    // The skipped rows' lines, each on a line of its own in a log box.
    void logSkipped(TextSink& log) const;
};

// Reads the reader list; nothing when the table cannot be read (the error
// has been shown).
std::optional<ReaderList> GetRecordset(AppContext& ctx);

// The reader a command to the current reader reaches, as a warning names it:
// "Front at address 005", "Gate (10.0.0.9)", "the reader on port 2".
QString CurrentReaderText(const AppContext& ctx);
// The readers of the RS485 reader list, as a warning names them (the first
// ten, then how many more); the rows a walk skips are not among them.
QString ReaderListText(AppContext& ctx);

} // namespace tikora
