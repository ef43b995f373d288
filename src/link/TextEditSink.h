#pragma once

#include "link/TextSink.h"

#include <QPointer>

class QPlainTextEdit;
class QTextEdit;

namespace tikora {

// A log or response box of a window as a text sink. Line ends CR LF (and lone
// CR) become the box's own line breaks; lengths count those as one character.
class TextEditSink final : public TextSink
{
  public:
    explicit TextEditSink(QPlainTextEdit* box);
    explicit TextEditSink(QTextEdit* box);

    QString text() const override;
    qsizetype length() const override;
    void append(const QString& text) override;
    void removeFirst(qsizetype count) override;
    void clear() override;

  private:
    QPointer<QPlainTextEdit> m_plain;
    QPointer<QTextEdit> m_rich;
};

} // namespace tikora
