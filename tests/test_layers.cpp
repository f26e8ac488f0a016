// The folders are libraries in layers: a source includes headers of its own folder and of the
// folders below it, never of one above, so each library builds and links without those above it
// (kubiqo-render without Qt Gui and X, the picture without GL).
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Each folder with the folders its sources may include from (besides its own).
const QMap<QString, QSet<QString>>& layersBelow() {
    static const QMap<QString, QSet<QString>> below = {
        {"src/picture", {}},
        {"src/model", {}},
        {"src/shot", {"model"}},
        {"src/scene", {"shot", "model", "picture"}},
        {"src/project", {"scene", "shot", "model", "picture"}},
        {"tools/kubiqo-render", {"project", "scene", "shot", "model", "picture"}},
        // The video writer links the video libraries alone: none of the program's.
        {"tools/kubiqo-video", {}},
        {"src/platform", {}},
        {"src/common", {"platform", "picture"}},
        {"src/gl", {"scene", "shot", "model", "picture", "common", "platform"}},
        {"src/dialogs", {"gl", "scene", "shot", "model", "picture", "common", "platform"}},
        {"src/app", {"dialogs", "gl", "project", "scene", "shot", "model", "picture", "common", "platform"}},
    };
    return below;
}

// The folder part of every `#include "folder/name.h"` of a source, with its line.
QStringList includesUpward(const QString& file, const QString& own, const QSet<QString>& allowed) {
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) return {file + ": cannot be read"};
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([a-z]+)/"));
    QStringList wrong;
    int line = 0;
    while (!source.atEnd()) {
        const QString text = QString::fromUtf8(source.readLine());
        ++line;
        const QRegularExpressionMatch match = include.match(text);
        if (!match.hasMatch()) continue;
        const QString folder = match.captured(1);
        if (folder != own && !allowed.contains(folder))
            wrong << QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(text.trimmed());
    }
    return wrong;
}

} // namespace

TEST(Layers, NoSourceIncludesAHeaderOfALayerAboveIt) {
    const QString top = QDir::cleanPath(QStringLiteral(KUBIQO_TEST_DATA "/../.."));
    QStringList wrong;
    int sources = 0;
    for (auto layer = layersBelow().cbegin(); layer != layersBelow().cend(); ++layer) {
        const QString own = layer.key().section('/', -1);
        // The renderer's sources include their own headers without a folder.
        QDirIterator files(top + '/' + layer.key(), {"*.cpp", "*.h"}, QDir::Files);
        while (files.hasNext()) {
            wrong << includesUpward(files.next(), own, layer.value());
            ++sources;
        }
    }
    EXPECT_GT(sources, 100) << "the sources were not found under " << top.toStdString();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
}

// Every folder under src/ is one of the layers above: a new library gets its place in them.
TEST(Layers, EveryFolderOfTheSourcesHasItsLayer) {
    const QString top = QDir::cleanPath(QStringLiteral(KUBIQO_TEST_DATA "/../.."));
    const QStringList folders = QDir(top + "/src").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_FALSE(folders.isEmpty());
    for (const QString& folder : folders)
        EXPECT_TRUE(layersBelow().contains("src/" + folder)) << folder.toStdString();
}
