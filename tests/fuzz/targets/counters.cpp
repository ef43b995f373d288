// The answers of the one-shot maintenance commands: counters of data
// collectors and stand-alone readers, card add and remove verdicts, framed
// answers and the record size typed by the operator. Properties: a counters
// report has its fixed lines; a verdict is one of the fixed texts.
#include "FuzzSupport.h"
#include "core/ControlChars.h"
#include "core/Records.h"
#include "protocol/CleanResponse.h"
#include "protocol/MaintenanceTexts.h"

using namespace tikora;
using tikora::fuzz::visible;

// Runs one fuzzed answer through each maintenance answer reader in turn: the two counters reports,
// the record-size reader, the add and remove card verdicts, the addressed-answer unframing and the
// option judge. The first byte, taken modulo 3, picks the interface and the remaining bytes are
// the answer as Latin-1 text. Each reader gets the same answer on its own, so none of the checks
// depends on another reader's result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tikora::fuzz::Input in(data, size);
    // An empty input gives interface 0 and an empty answer.
    const qint16 interface = qint16(in.byte() % 3);
    const QString answer = QString::fromLatin1(in.rest());

    const TotalsReport trax = traxTotals(answer);
    if (trax.kind == TotalsReport::Kind::Report) {
        // Split on CR, a report must give exactly three parts, so a trailing CR would add an empty
        // fourth part and fail.
        const QStringList lines = trax.text.split(QChar('\r'));
        FUZZ_CHECK(lines.size() == 3 && lines[0].startsWith(QStringLiteral("Total number of slots: ")),
                   "a counters report without its three lines", visible(trax.text));
        for (const QString& l : lines) {
            bool ok = false;
            // section() keeps everything after the first ": ", so a line without it, or with text
            // after the number, does not parse.
            l.section(QStringLiteral(": "), 1).toLongLong(&ok);
            FUZZ_CHECK(ok, "a counter that is not a whole number",
                       visible(answer) + " -> " + visible(trax.text));
        }
    } else {
        // A report that failed either gives no text or gives exactly InvalidResponse.
        FUZZ_CHECK(trax.kind == TotalsReport::Kind::Nothing || trax.text == InvalidResponse,
                   "a failed report with a text", visible(answer));
    }

    const TotalsReport access = accessTotals(answer, interface);
    if (access.kind == TotalsReport::Kind::Report) {
        // At least four parts, so a trailing CR or more lines are allowed here.
        FUZZ_CHECK(access.text.split(QChar('\r')).size() >= 4, "an access report without its four lines",
                   visible(answer));
        if (interface == RS485)
            FUZZ_CHECK(!access.text.contains(QChar(ctl::STX)) && !access.text.contains(QChar(ctl::ETX)),
                       "framing in an access report", visible(answer));
    }

    const int recordSize = recordSizeFromAnswer(answer);
    FUZZ_CHECK(recordSize >= -1000000 && recordSize <= 1000000, "a record size out of bounds",
               visible(answer));
    if (isValidRecordSize(recordSize))
        FUZZ_CHECK(recordSizeCommand(recordSize).size() == 6, "a record size command of another length",
                   visible(answer));

    static const QStringList verdicts = {
        QStringLiteral("ID was added successfully!"), QStringLiteral("ID already exists!"),
        QStringLiteral("ID was deleted successfuly!"), QStringLiteral("ID was deleted successfully!"),
        QStringLiteral("ID Not found")};
    // Both verdicts must come from the same fixed list; an empty optional means no verdict and is
    // skipped.
    for (const auto& verdict : {judgeAddCard(answer), judgeRemoveCard(answer, interface)}) {
        if (verdict)
            FUZZ_CHECK(verdicts.contains(verdict->text), "a verdict that is not one of the fixed texts",
                       visible(answer));
    }

    const AddressedAnswer unframed = unframeAddressedAnswer(answer);
    FUZZ_CHECK(!unframed.text.contains(QChar(ctl::STX)) && !unframed.text.contains(QChar(ctl::ETX)),
               "framing left in an addressed answer", visible(answer));
    FUZZ_CHECK(!unframed.confirm || !unframed.text.contains(QChar(ctl::ACK)),
               "an ACK left in a confirmed answer", visible(answer));

    const QString option = judgeOptionAnswer(answer);
    // An ACK anywhere in the answer, not only at its start, must be judged as acknowledged.
    if (answer.contains(QChar(ctl::ACK)))
        FUZZ_CHECK(option == CommandAcknowledged, "an ACK not taken as acknowledged", visible(answer));
    return 0;
}
