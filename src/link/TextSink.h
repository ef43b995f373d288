#pragma once

#include <QString>

namespace tikora {

// A log or response box of a window as the engines see it. A window binds it
// to its text box, the command line to standard output, a test to a string.
class TextSink
{
  public:
    virtual ~TextSink() = default;
    virtual QString text() const = 0;
    // Number of characters held.
    virtual qsizetype length() const = 0;
    // Appends at the end and shows the end.
    virtual void append(const QString& text) = 0;
    // Drops the first `count` characters.
    virtual void removeFirst(qsizetype count) = 0;
    virtual void clear() = 0;
};

// Holds the text in memory (tests, headless runs).
class StringSink final : public TextSink
{
  public:
    QString text() const override { return m_text; }
    qsizetype length() const override { return m_text.size(); }
    void append(const QString& text) override { m_text += text; }
    void removeFirst(qsizetype count) override { m_text.remove(0, count); }
    void clear() override { m_text.clear(); }

  private:
    QString m_text;
};

// Writes to standard output and keeps nothing (the command line).
class ConsoleSink final : public TextSink
{
  public:
    QString text() const override { return {}; }
    qsizetype length() const override { return 0; }
    void append(const QString& text) override;
    void removeFirst(qsizetype) override {}
    void clear() override {}
};

// The log boxes keep their text near 16000 characters: a box holding more
// loses its first 4096 before the new text goes in at the end.
inline constexpr qsizetype LogBoxLimit = 16000;
inline constexpr qsizetype LogBoxTrim = 4096;
void AppendToLog(TextSink& sink, const QString& text);

} // namespace tikora
