/*
 * Implements console output and the bounded append that the log boxes use.
 */
#include "link/TextSink.h"

#include <cstdio>

namespace tikora {

void ConsoleSink::append(const QString& text)
{
    QByteArray bytes = text.toLocal8Bit();
    bytes.replace("\r\n", "\n");
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void AppendToLog(TextSink& sink, const QString& text)
{
    // Trims before appending: 16001 characters become 11905 and then take the new text, while
    // exactly 16000 stays untrimmed.
    if (sink.length() > LogBoxLimit)
        sink.removeFirst(LogBoxTrim);
    sink.append(text);
}

} // namespace tikora
