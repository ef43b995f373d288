#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tikora::test {

// cmake/Layers.txt: for each folder, the folders its engine may use and what
// its windows may use besides.
struct LayerTable
{
    QHash<QString, QStringList> engines;
    QHash<QString, QStringList> windows;
};
std::optional<LayerTable> parseLayerTable(const QString& text);

// One line of the build's layers/sources.txt: "engine link /path/src/link/SerialLink.cpp".
struct LayeredSource
{
    QString kind; // "engine" or "windows"
    QString layer;
    QString path;
};
QList<LayeredSource> parseSourceList(const QString& text);

struct LayerViolation
{
    QString file;
    QString include;
    QString why;
    QString text() const { return file + QStringLiteral(": \"") + include + QStringLiteral("\" ") + why; }
};

// Checks the includes of every source against the table. `srcRoot` is the
// folder the include paths start from ("link/SerialLink.h" is
// srcRoot + "/link/SerialLink.h"); an include of a file no layer owns (Qt,
// the simulator, generated files) is not checked. `contents` gives a file's
// text by its path (tests hand in files that are not on disk).
QList<LayerViolation> checkLayers(const LayerTable& table, const QList<LayeredSource>& sources,
                                  const QString& srcRoot,
                                  const std::function<QString(const QString& path)>& contents);

// Words that no window and no command-line file may hold: the line lock and
// the framing and exchange primitives belong to the session and the engines.
QList<LayerViolation> checkFrontEndWords(const QList<LayeredSource>& sources,
                                         const std::function<QString(const QString& path)>& contents);

} // namespace tikora::test
