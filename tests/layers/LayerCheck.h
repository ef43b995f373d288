#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tikora::test {

// cmake/Layers.txt: for each folder, the folders its engine may use and what
// its windows may use besides; and the link primitives that only some files
// may name ("= primitives:" and "= primitives allowed in:" lines).
struct LayerTable
{
    QHash<QString, QStringList> engines;
    QHash<QString, QStringList> windows;
    QStringList primitives;
    // Folders ("session") and files ("polling/PollEngine.cpp") that may name them.
    QStringList primitivesAllowedIn;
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

// The header names of the Qt modules an engine must not use (widgets, GUI,
// printing), as both spellings name them: "QMessageBox", "qmessagebox.h",
// and the modules themselves ("QtWidgets").
QSet<QString> windowModuleHeaders(const QString& qtHeadersDir);

// Checks the includes of every source against the table. `srcRoot` is the
// folder the include paths start from ("link/SerialLink.h" is
// srcRoot + "/link/SerialLink.h"); a quoted include is looked for beside the
// including file first, so "../link/SerialLink.h" and "SerialLink.h" are
// the files they name, and an angle-bracket include is looked for under
// srcRoot. An include of a file no layer owns is checked only against
// `windowHeaders`: an engine file may include none of them, in any spelling
// ("QMessageBox", "QtWidgets/QMessageBox", "QtGui/qcolor.h"). `contents`
// gives a file's text by its path (tests hand in files that are not on disk).
QList<LayerViolation> checkLayers(const LayerTable& table, const QList<LayeredSource>& sources,
                                  const QString& srcRoot, const QSet<QString>& windowHeaders,
                                  const std::function<QString(const QString& path)>& contents);

// The edges of the table that no include uses: "polling -> attendance
// (windows)". The table names only what the program needs.
QStringList unusedEdges(const LayerTable& table, const QList<LayeredSource>& sources, const QString& srcRoot,
                        const std::function<QString(const QString& path)>& contents);

// Words that no window and no command-line file may hold: the line lock and
// the framing and exchange primitives belong to the session and the engines.
QList<LayerViolation> checkFrontEndWords(const QList<LayeredSource>& sources,
                                         const std::function<QString(const QString& path)>& contents);

// The link primitives named outside the files the table allows (comments
// are not read): every other engine reaches a reader through the session.
QList<LayerViolation> checkLinePrimitives(const LayerTable& table, const QList<LayeredSource>& sources,
                                          const QString& srcRoot,
                                          const std::function<QString(const QString& path)>& contents);

} // namespace tikora::test
