// The folders are the build's layers and the engine's folders its rooms: an include never runs
// from one to a folder further down (platform, engine, widgets, pages, app; the command-line tool
// beside the window, on the engine alone), nor inside the engine from one room to a later one
// (base, link, unit, session, history). Read from the sources as they are, so a new include that runs back
// up fails here before anyone has to find it in a picture.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Each place and the places it may include from, besides itself.
struct Place {
    const char *folder;
    QStringList mayUse;
};

const QList<Place> &places()
{
    static const QList<Place> all{
        {"platform", {}},
        {"engine/base", {"platform"}},
        {"engine/link", {"platform", "engine/base"}},
        {"engine/unit", {"platform", "engine/base", "engine/link"}},
        {"engine/session", {"platform", "engine/base", "engine/link", "engine/unit"}},
        {"engine/history", {"platform", "engine/base", "engine/link", "engine/unit", "engine/session"}},
        {"widgets", {"platform", "engine"}},
        {"pages", {"platform", "engine", "widgets"}},
        {"app", {"platform", "engine", "widgets", "pages"}},
        {"cli", {"platform", "engine"}},
    };
    return all;
}

// The place a path below src/ is in: the longest folder that starts it.
QString placeOf(const QString &path)
{
    QString best;
    for (const Place &p : places()) {
        const QString folder = QString::fromLatin1(p.folder);
        if ((path == folder || path.startsWith(folder + QLatin1Char('/'))) && folder.size() > best.size())
            best = folder;
    }
    return best;
}

} // namespace

class TestLayers : public QObject {
    Q_OBJECT
private slots:
    void noIncludeRunsBackUp()
    {
        const QString src = QStringLiteral(MFD_SOURCE_DIR "/src/");
        const QRegularExpression include(QStringLiteral("^#include \"([a-z_]+(?:/[a-z_]+)*)/[a-z_]+\\.h\""),
                                         QRegularExpression::MultilineOption);
        QStringList wrong;
        int files = 0;
        QDirIterator it(src, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString from = placeOf(path.mid(src.size()));
            if (from.isEmpty())
                continue;
            ++files;
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            const Place &place = *std::find_if(places().begin(), places().end(),
                                               [&](const Place &p) { return from == QLatin1String(p.folder); });
            for (auto matches = include.globalMatch(text); matches.hasNext();) {
                const QRegularExpressionMatch m = matches.next();
                const QString to = m.captured(1);
                const QString target = placeOf(to).isEmpty() ? to : placeOf(to);
                // The engine's own folder holds rooms only: a header straight in it has no place.
                const bool allowed = target != QLatin1String("engine")
                                     && (target == from || from.startsWith(target + QLatin1Char('/'))
                                     || std::any_of(place.mayUse.begin(), place.mayUse.end(),
                                                    [&](const QString &u) { return target == u || target.startsWith(u + QLatin1Char('/')); }));
                if (!allowed)
                    wrong << QStringLiteral("%1: %2").arg(path.mid(src.size()), m.captured(0));
            }
        }
        QVERIFY2(files > 0, "no source read: is MFD_SOURCE_DIR the checkout?");
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "test_layers.moc"
