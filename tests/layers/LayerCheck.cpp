/*
 * Checks the program's sources against a table of layers. parseLayerTable reads which folders each
 * folder's engine and windows may include, plus the link primitive words. parseSourceList reads
 * the kind, layer and path of each source. checkLayers and unusedEdges take each file's include
 * lines with comments stripped, resolve them to owned files through a hash keyed by clean absolute
 * path, and compare the owning layers with the table. checkFrontEndWords and checkLinePrimitives
 * search file text for fixed or table-given words; every check reads files only through the
 * contents callback and returns its findings as a list.
 */
#include "LayerCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tikora::test {

namespace {

// These are the only two keys an '=' line of the table may carry; parseLayerTable rejects the
// whole table for any other key.
const QString PrimitivesKey = QStringLiteral("primitives");
const QString AllowedKey = QStringLiteral("primitives allowed in");

bool isWindows(const LayeredSource& source)
{
    return source.kind == QLatin1String("windows");
}

// The root ends in '/' so that relativeTo strips the separator with it and resolve can append an
// include name directly: "/tree/src" gives "/tree/src/".
QString absoluteRoot(const QString& srcRoot)
{
    return QDir::cleanPath(QFileInfo(srcRoot).absoluteFilePath()) + QLatin1Char('/');
}

// This is the key form of the owned-file hash: absolute, with "." and ".." resolved, so two
// spellings of one file meet at one key.
QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// A file's text without its comments and string literals' contents, so that
// a word in a comment is not taken for a use.
QString codeOnly(const QString& text)
{
    // Removes line comments up to the end of the line and block comments, matched lazily so that
    // two block comments do not swallow the code between them; an include or primitive name that
    // is commented out is then not seen.
    static const QRegularExpression comments(QStringLiteral(R"(//[^\n]*|/\*.*?\*/)"),
                                             QRegularExpression::DotMatchesEverythingOption);
    return QString(text).remove(comments);
}

// One include directive: its name without quotes or brackets, and whether it used angle brackets,
// which decides where resolve looks for it.
struct Include
{
    QString name;
    bool angle = false;
};

QList<Include> includesOf(const QString& text)
{
    // MultilineOption anchors ^ at each line start, so only a directive that opens its line, after
    // blanks, counts; capture 1 holds a quoted name and capture 2 an angle-bracket name.
    static const QRegularExpression include(
        QStringLiteral(R"re(^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>))re"),
        QRegularExpression::MultilineOption);
    QList<Include> list;
    for (const auto& match : include.globalMatch(codeOnly(text))) {
        // Only one alternative can match, so a directive with no quoted capture used angle
        // brackets.
        if (match.hasCaptured(1) && !match.captured(1).isEmpty())
            list.append({match.captured(1).trimmed(), false});
        else
            list.append({match.captured(2).trimmed(), true});
    }
    return list;
}

// Every file a layer owns, by its clean absolute path.
QHash<QString, LayeredSource> ownedFiles(const QList<LayeredSource>& sources)
{
    // A second source with the same clean path replaces the first, so the later line of the source
    // list decides that file's layer and kind.
    QHash<QString, LayeredSource> owned;
    for (const LayeredSource& source : sources)
        owned.insert(cleanAbsolute(source.path), source);
    return owned;
}

// The owned file an include names, as the compiler would find it: a quoted
// name beside the including file first, then under the source root.
const LayeredSource* resolve(const QHash<QString, LayeredSource>& owned, const QString& includer,
                             const Include& include, const QString& root)
{
    QStringList candidates;
    // A quoted name is tried beside the includer first: from /tree/src/link/File.cpp,
    // "../session/ReaderSession.h" becomes /tree/src/session/ReaderSession.h after cleanPath.
    // Angle names go straight to the root.
    if (!include.angle)
        candidates << QFileInfo(includer).absolutePath() + QLatin1Char('/') + include.name;
    candidates << root + include.name;
    // The first candidate that is an owned file wins; the returned pointer refers into `owned` and
    // is valid only while that hash lives.
    for (const QString& candidate : std::as_const(candidates)) {
        const auto found = owned.constFind(QDir::cleanPath(candidate));
        if (found != owned.constEnd())
            return &*found;
    }
    // Null means no layer owns the file, such as a Qt or system header; callers then check it
    // apart from the layer rules.
    return nullptr;
}

QString relativeTo(const QString& root, const QString& path)
{
    const QString clean = cleanAbsolute(path);
    // A path outside the root is reported absolute, because there is no prefix to strip.
    return clean.startsWith(root) ? clean.mid(root.size()) : clean;
}

} // namespace

std::optional<LayerTable> parseLayerTable(const QString& text)
{
    LayerTable table;
    // Each remaining line is either "= key: words" or "folder: engine layers | window layers"; the
    // first malformed line makes the whole table unreadable.
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // A line with no colon, or one that starts with a colon (an empty folder name), is
        // malformed.
        if (colon <= 0)
            return std::nullopt;
        if (line.startsWith(QLatin1Char('='))) {
            const QString key = line.mid(1, colon - 1).trimmed();
            const QStringList words = line.mid(colon + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (key == PrimitivesKey)
                table.primitives = words;
            else if (key == AllowedKey)
                table.primitivesAllowedIn = words;
            else
                return std::nullopt;
            continue;
        }
        const QString folder = line.left(colon).trimmed();
        const QStringList parts = line.mid(colon + 1).split(QLatin1Char('|'));
        // A folder line without '|' gets an empty windows list, because value(1) yields an empty
        // string; a folder named twice keeps only its last line.
        table.engines.insert(folder, parts.value(0).split(QLatin1Char(' '), Qt::SkipEmptyParts));
        table.windows.insert(folder, parts.value(1).split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }
    return table;
}

QList<LayeredSource> parseSourceList(const QString& text)
{
    QList<LayeredSource> sources;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Splitting on single spaces and rejoining from the third part keeps a path with spaces
        // whole; lines with fewer than three parts are skipped.
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() >= 3)
            sources.append({parts.at(0), parts.at(1), parts.mid(2).join(QLatin1Char(' '))});
    }
    return sources;
}

QSet<QString> windowModuleHeaders(const QString& qtHeadersDir)
{
    QSet<QString> names;
    for (const char* module : {"QtWidgets", "QtGui", "QtPrintSupport", "QtOpenGL", "QtOpenGLWidgets"}) {
        const QString name = QLatin1String(module);
        names << name;
        const QDir dir(qtHeadersDir + QLatin1Char('/') + name);
        for (const QString& file : dir.entryList(QDir::Files))
            names << file << name + QLatin1Char('/') + file;
    }
    // A name that the core also carries is not a window header.
    const QDir core(qtHeadersDir + QStringLiteral("/QtCore"));
    // Only bare file names are removed here; the module-qualified spellings stay in the set.
    for (const QString& file : core.entryList(QDir::Files))
        names.remove(file);
    return names;
}

QList<LayerViolation> checkLayers(const LayerTable& table, const QList<LayeredSource>& sources,
                                  const QString& srcRoot, const QSet<QString>& windowHeaders,
                                  const std::function<QString(const QString& path)>& contents)
{
    const QHash<QString, LayeredSource> owned = ownedFiles(sources);
    const QString root = absoluteRoot(srcRoot);
    QList<LayerViolation> violations;
    for (const LayeredSource& source : sources) {
        const QString file = relativeTo(root, source.path);
        // A window file may use both lists of its layer, an engine file only the engines list; a
        // layer absent from the table allows nothing beyond itself.
        QStringList allowed = table.engines.value(source.layer);
        if (isWindows(source))
            allowed += table.windows.value(source.layer);
        for (const Include& include : includesOf(contents(source.path))) {
            const LayeredSource* target = resolve(owned, cleanAbsolute(source.path), include, root);
            // An unowned include is checked only for engine files, and only by its name exactly as
            // written, so each spelling needs its own entry in the set.
            if (!target) {
                if (!isWindows(source) && windowHeaders.contains(include.name))
                    violations.append(
                        {file, include.name,
                         QStringLiteral("is a Qt widget, GUI or printing header in an engine file")});
                continue;
            }
            // A window header is refused to an engine even within its own layer, and the continue
            // keeps one include to at most one violation.
            if (isWindows(*target) && !isWindows(source)) {
                violations.append(
                    {file, include.name, QStringLiteral("is a window header in an engine file")});
                continue;
            }
            // A file's own layer is always allowed; any other layer must be listed. For example,
            // protocol lists only core, so an include of a link file fails.
            if (target->layer != source.layer && !allowed.contains(target->layer)) {
                violations.append({file, include.name,
                                   QStringLiteral("belongs to layer %1, which %2 (%3) may not use")
                                       .arg(target->layer, source.layer, source.kind)});
            }
        }
    }
    return violations;
}

QStringList unusedEdges(const LayerTable& table, const QList<LayeredSource>& sources, const QString& srcRoot,
                        const std::function<QString(const QString& path)>& contents)
{
    const QHash<QString, LayeredSource> owned = ownedFiles(sources);
    const QString root = absoluteRoot(srcRoot);
    // "layer -> used layer" for engines, "layer -> used layer (windows)" for
    // what only the windows may use.
    QSet<QString> used;
    for (const LayeredSource& source : sources) {
        for (const Include& include : includesOf(contents(source.path))) {
            const LayeredSource* target = resolve(owned, cleanAbsolute(source.path), include, root);
            // Unowned headers and includes within one layer are not edges of the table.
            if (!target || target->layer == source.layer)
                continue;
            // An edge on the engines list counts as used whether an engine or a window file takes
            // it; any other edge is tagged " (windows)", and edges the table does not name are
            // never looked up below.
            const bool engineEdge = table.engines.value(source.layer).contains(target->layer);
            used << source.layer + QStringLiteral(" -> ") + target->layer +
                        (engineEdge ? QString() : QStringLiteral(" (windows)"));
        }
    }
    QStringList unused;
    // Only folders present as engine keys are walked; parseLayerTable fills both hashes for every
    // folder line.
    for (auto it = table.engines.constBegin(); it != table.engines.constEnd(); ++it) {
        for (const QString& below : it.value()) {
            const QString edge = it.key() + QStringLiteral(" -> ") + below;
            if (!used.contains(edge))
                unused << edge;
        }
        for (const QString& beside : table.windows.value(it.key())) {
            const QString edge = it.key() + QStringLiteral(" -> ") + beside + QStringLiteral(" (windows)");
            if (!used.contains(edge))
                unused << edge;
        }
    }
    // Sorted because QHash order is arbitrary and callers compare the list as a whole.
    unused.sort();
    return unused;
}

QList<LayerViolation> checkFrontEndWords(const QList<LayeredSource>& sources,
                                         const std::function<QString(const QString& path)>& contents)
{
    // Whole words only, matched in the raw text with comments included; a violation names the file
    // by its full path, not by its path relative to a root.
    static const QRegularExpression words(QStringLiteral(
        R"(\b(LineLock|LineClaim|LinkClaims|frameCommand|frameAddressed|frameUnaddressed|SendSerial|ReceiveSerial|SendNet|ReceiveNet)\b)"));
    QList<LayerViolation> violations;
    for (const LayeredSource& source : sources) {
        // Only window files and files of the cli layer are searched.
        if (!isWindows(source) && source.layer != QLatin1String("cli"))
            continue;
        for (const auto& match : words.globalMatch(contents(source.path)))
            violations.append({source.path, match.captured(1),
                               QStringLiteral("belongs to the session and the engines, not to a window or "
                                              "the command line")});
    }
    return violations;
}

QList<LayerViolation> checkLinePrimitives(const LayerTable& table, const QList<LayeredSource>& sources,
                                          const QString& srcRoot,
                                          const std::function<QString(const QString& path)>& contents)
{
    QList<LayerViolation> violations;
    // Returns early because an empty list would build \b()\b, which matches at every word
    // boundary.
    if (table.primitives.isEmpty())
        return violations;
    // Each table word is an alternative matched as a whole word, so "SendSerialCount" does not
    // match "SendSerial".
    const QRegularExpression words(
        QStringLiteral(R"(\b(%1)\b)").arg(table.primitives.join(QLatin1Char('|'))));
    const QString root = absoluteRoot(srcRoot);
    for (const LayeredSource& source : sources) {
        // The allowed list may name a folder ("session") or a file relative to the root
        // ("readers/LineProbe.cpp"), so the relative path is needed for the skip test; the link
        // layer itself is always skipped.
        const QString file = relativeTo(root, source.path);
        // The link layer defines them; the allowed folders and files use them.
        if (source.layer == QLatin1String("link") || table.primitivesAllowedIn.contains(source.layer) ||
            table.primitivesAllowedIn.contains(file))
            continue;
        // Comments are stripped first, so a primitive named only in a comment is not reported.
        for (const auto& match : words.globalMatch(codeOnly(contents(source.path))))
            violations.append(
                {file, match.captured(1),
                 QStringLiteral("is a primitive of the link layer: only the session names it")});
    }
    return violations;
}

} // namespace tikora::test
