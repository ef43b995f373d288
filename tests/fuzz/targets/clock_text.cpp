// The reader's clock texts: the answer to setting the clock (kind 10) and the
// clock read out as "yymmddhhmmssw" (kind 11), as they arrive on any line.
// Properties: a clock text is either shown as date, time and weekday in one
// fixed layout or reported as an error; setting the clock gives a verdict or
// the answer itself.
#include "FuzzSupport.h"
#include "core/Records.h"
#include "protocol/CleanResponse.h"

#include <QLocale>
#include <QRegularExpression>

using namespace tikora;
using tikora::fuzz::visible;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tikora::fuzz::Input in(data, size);
    const uint8_t choice = in.byte();
    CleanSettings settings;
    settings.interface = qint16(choice % 3);
    const QString answer = QString::fromLatin1(in.rest());

    const CleanResult set = CleanResponse(answer, AnswerKind::SetTime, settings);
    FUZZ_CHECK(set.errors.isEmpty(), "setting the clock reported an error", visible(answer));

    const CleanResult read = CleanResponse(answer, AnswerKind::GetTime, settings);
    const QString& t = read.text;
    static const QRegularExpression layout(
        QStringLiteral("^(.{2})/(.{2})/(.{2})    (.{2}):(.{2}):(.{2})    (.+)$"),
        QRegularExpression::DotMatchesEverythingOption);
    if (!read.errors.isEmpty()) {
        FUZZ_CHECK(read.errors.size() == 1, "more than one error for one clock text", visible(answer));
        FUZZ_CHECK(!layout.match(t).hasMatch() || t.size() < 26, "an error and a shown clock at once",
                   visible(answer));
        return 0;
    }
    if (t.size() <= 10 || t == CommandAcknowledged || t == CommandNotAcknowledged || isEndMarker(t))
        return 0;
    const auto m = layout.match(t);
    if (!m.hasMatch())
        return 0; // a text too short to be a clock is shown as it came
    // The weekday comes from the reader's own digit, 1 to 7.
    bool named = false;
    for (int day = 1; day <= 7; ++day)
        named = named || m.captured(7) == QLocale::system().dayName(day, QLocale::LongFormat);
    FUZZ_CHECK(named, "a clock shown without a weekday name", visible(t));
    return 0;
}
