#include "LayerCheck.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace tikora::test {

std::optional<LayerTable> parseLayerTable(const QString& text)
{
    LayerTable table;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            return std::nullopt;
        const QString folder = line.left(colon).trimmed();
        const QStringList parts = line.mid(colon + 1).split(QLatin1Char('|'));
        table.engines.insert(folder, parts.value(0).split(QLatin1Char(' '), Qt::SkipEmptyParts));
        table.windows.insert(folder, parts.value(1).split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }
    return table;
}

QList<LayeredSource> parseSourceList(const QString& text)
{
    QList<LayeredSource> sources;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() >= 3)
            sources.append({parts.at(0), parts.at(1), parts.mid(2).join(QLatin1Char(' '))});
    }
    return sources;
}

namespace {

bool isWindows(const LayeredSource& source)
{
    return source.kind == QLatin1String("windows");
}

} // namespace

QList<LayerViolation> checkLayers(const LayerTable& table, const QList<LayeredSource>& sources,
                                  const QString& srcRoot,
                                  const std::function<QString(const QString& path)>& contents)
{
    // Every file a layer owns, by the path an include names it with.
    QHash<QString, LayeredSource> owned;
    const QString root = QFileInfo(srcRoot).absoluteFilePath() + QLatin1Char('/');
    for (const LayeredSource& source : sources) {
        const QString path = QFileInfo(source.path).absoluteFilePath();
        if (path.startsWith(root))
            owned.insert(path.mid(root.size()), source);
    }
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    QList<LayerViolation> violations;
    for (const LayeredSource& source : sources) {
        const QString file = QFileInfo(source.path).absoluteFilePath().mid(root.size());
        QStringList allowed = table.engines.value(source.layer);
        if (isWindows(source))
            allowed += table.windows.value(source.layer);
        for (const auto& match : include.globalMatch(contents(source.path))) {
            const QString header = match.captured(1);
            const auto target = owned.constFind(header);
            if (target == owned.constEnd())
                continue;
            if (isWindows(*target) && !isWindows(source)) {
                violations.append({file, header, QStringLiteral("is a window header in an engine file")});
                continue;
            }
            if (target->layer != source.layer && !allowed.contains(target->layer)) {
                violations.append({file, header,
                                   QStringLiteral("belongs to layer %1, which %2 (%3) may not use")
                                       .arg(target->layer, source.layer, source.kind)});
            }
        }
    }
    return violations;
}

QList<LayerViolation> checkFrontEndWords(const QList<LayeredSource>& sources,
                                         const std::function<QString(const QString& path)>& contents)
{
    static const QRegularExpression words(QStringLiteral(
        R"(\b(LineLock|frameCommand|frameAddressed|frameUnaddressed|SendSerial|ReceiveSerial|SendNet|ReceiveNet)\b)"));
    QList<LayerViolation> violations;
    for (const LayeredSource& source : sources) {
        if (!isWindows(source) && source.layer != QLatin1String("cli"))
            continue;
        for (const auto& match : words.globalMatch(contents(source.path)))
            violations.append({source.path, match.captured(1),
                               QStringLiteral("belongs to the session and the engines, not to a window or "
                                              "the command line")});
    }
    return violations;
}

} // namespace tikora::test
