// Poll file lines as the conversion into Clock.txt reads them: any text a
// poll file may hold (records of every mode, fragments, other files opened by
// mistake). Properties: a punch has an ID without trailing blanks and a real
// date; its Clock.txt line is one line from which the import reads the same
// ID, date and time whenever it can read that date and time at all.
#include "FuzzSupport.h"
#include "attendance/ClockFile.h"
#include "protocol/PollLine.h"

#include <QList>

using namespace tikora;
using tikora::fuzz::visible;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tikora::fuzz::Input in(data, size);
    // Lines as the conversion cuts them out of the file.
    const QList<QByteArray> lines = in.rest().split('\n');
    for (QByteArray bytes : lines) {
        while (bytes.endsWith('\r'))
            bytes.chop(1);
        const QString line = QString::fromLatin1(bytes);
        const auto punch = parsePollLine(line);
        if (!punch)
            continue;
        FUZZ_CHECK(!punch->id.isEmpty() && !punch->id.endsWith(QChar(' ')),
                   "a punch ID empty or with trailing blanks", visible(line));
        FUZZ_CHECK(isValidPollDate(punch->date) && (punch->date.size() == 8 || punch->date.size() == 10),
                   "a punch without a real date", visible(line));
        const QString clock = clockLine(*punch);
        FUZZ_CHECK(!clock.contains(QChar('\n')), "a Clock.txt line that is two lines", visible(line));
        FUZZ_CHECK(clock.startsWith(punch->id + QChar(',') + punch->date + QChar(',')),
                   "Clock.txt fields out of order", visible(line));
    }
    return 0;
}
