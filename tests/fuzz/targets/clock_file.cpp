// Rows of Clock.txt as the import reads them (written by the conversion, but
// a file in the data folder anyone may have edited). Properties: a punch has
// an ID without trailing blanks, a real date and a time in whole minutes; it
// reads back the same from the row the conversion would write for it.
#include "FuzzSupport.h"
#include "attendance/ClockFile.h"

#include <QList>

using namespace tikora;
using tikora::fuzz::visible;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tikora::fuzz::Input in(data, size);
    const int dateFormat = in.byte() % 2;
    const QList<QByteArray> rows = in.rest().split('\n');
    for (QByteArray bytes : rows) {
        while (bytes.endsWith('\r'))
            bytes.chop(1);
        const QString row = QString::fromLatin1(bytes);
        const auto punch = parseClockLine(row, dateFormat);
        if (!punch)
            continue;
        FUZZ_CHECK(!punch->id.isEmpty() && !punch->id.endsWith(QChar(' ')),
                   "a punch ID empty or with trailing blanks", visible(row));
        FUZZ_CHECK(punch->date.isValid() && punch->time.isValid() && punch->time.second() == 0,
                   "a punch without a date or a whole-minute time", visible(row));
        const QString date = punch->date.toString(dateFormat == 0 ? QStringLiteral("MM/dd/yyyy")
                                                                  : QStringLiteral("dd/MM/yyyy"));
        const QString again =
            punch->id + QChar(',') + date + QChar(',') + punch->time.toString(QStringLiteral("HH:mm"));
        FUZZ_CHECK(parseClockLine(again, dateFormat) == punch,
                   "a punch that does not read back from its own row",
                   visible(row) + " -> " + visible(again));
    }
    return 0;
}
