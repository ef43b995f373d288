#pragma once

// Shared by the fuzz targets: reading structured choices out of the fuzzer's
// bytes, and failing loudly when a property does not hold (libFuzzer and the
// replay driver both treat an abort as a finding).
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace tikora::fuzz {

// The fuzzer's bytes, taken from the front for choices; the rest is the text.
class Input
{
  public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // The next byte, 0 when none is left.
    uint8_t byte()
    {
        if (m_size == 0)
            return 0;
        --m_size;
        return *m_data++;
    }
    uint16_t word() { return uint16_t(byte() | (byte() << 8)); }
    QByteArray rest()
    {
        QByteArray all(reinterpret_cast<const char*>(m_data), qsizetype(m_size));
        m_size = 0;
        return all;
    }

  private:
    const uint8_t* m_data;
    size_t m_size;
};

// Texts in findings are shown with their control characters visible.
inline QByteArray visible(const QByteArray& bytes)
{
    QByteArray out;
    for (char c : bytes) {
        const auto u = uint8_t(c);
        if (u >= 0x20 && u < 0x7f && c != '\\')
            out += c;
        else
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
    }
    return out;
}
inline QByteArray visible(const QString& text)
{
    return visible(text.toUtf8());
}

// The corpus file being replayed (the replay driver names it in a finding).
inline const char* currentInput = nullptr;

[[noreturn]] inline void fail(const char* what, const QByteArray& detail = {})
{
    std::fprintf(stderr, "FUZZ PROPERTY FAILED: %s\n%s\n", what, detail.constData());
    if (currentInput)
        std::fprintf(stderr, "input: %s\n", currentInput);
    std::abort();
}

} // namespace tikora::fuzz

// Fails when the property does not hold: FUZZ_CHECK(holds, what[, detail]).
// The detail (usually the input made visible) is built only then: building it
// every time costs a fuzzer much of its speed.
#define FUZZ_CHECK(holds, ...)                                                                               \
    do {                                                                                                     \
        if (!(holds))                                                                                        \
            ::tikora::fuzz::fail(__VA_ARGS__);                                                               \
    } while (false)
