#include "engine/base/nearness.h"
#include "engine/base/plain_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <vector>

namespace mfd {

qsizetype editDistance(const QString &a, const QString &b)
{
    std::vector<qsizetype> row(std::size_t(b.size()) + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[std::size_t(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype above = row[std::size_t(j)];
            const bool same = a[i - 1].toCaseFolded() == b[j - 1].toCaseFolded();
            row[std::size_t(j)] = std::min({above + 1, row[std::size_t(j - 1)] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[std::size_t(b.size())];
}

QString jsonQuoted(const QString &text)
{
    // Qt writes a string only inside an array; the brackets go.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return plainText(QString::fromUtf8(json.mid(1, json.size() - 2)));
}

namespace {
// Half the word changed is another word, not a slip.
qsizetype slipMax(const QString &word) { return std::max<qsizetype>(2, word.size() / 2); }
} // namespace

QString nearestOf(const QString &word, const QStringList &candidates)
{
    QString best;
    qsizetype bestDistance = 0;
    for (const QString &c : candidates) {
        // A word that starts a name, or a name that starts the word, is nearest of all.
        const qsizetype d = (c.startsWith(word, Qt::CaseInsensitive) || word.startsWith(c, Qt::CaseInsensitive))
                                ? 0
                                : editDistance(word, c);
        if (best.isEmpty() || d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    if (best.isEmpty() || bestDistance > slipMax(word))
        return {};
    return best;
}

QStringList nearestEntries(const QString &text, const QStringList &entries, int max)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return {};
    // An entry's own words, for a slip in one of them: "Yelow" for "Yellow (Seat)".
    static const QRegularExpression apart(QStringLiteral("[\\s(),/]+"));
    struct Near {
        qsizetype distance;
        qsizetype at;
    };
    std::vector<Near> near;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString entry = entries.at(i).trimmed();
        if (entry.isEmpty())
            continue;
        qsizetype d = editDistance(wanted, entry);
        if (entry.contains(wanted, Qt::CaseInsensitive) || wanted.contains(entry, Qt::CaseInsensitive))
            d = 0;
        for (const QString &word : entry.split(apart, Qt::SkipEmptyParts))
            d = std::min(d, editDistance(wanted, word));
        // A third of a word changed is another word.
        if (d <= std::max<qsizetype>(1, wanted.size() / 3))
            near.push_back({d, i});
    }
    // The nearest alone (those that hold the text, when some do), in the list's order.
    qsizetype nearest = std::numeric_limits<qsizetype>::max();
    for (const Near &n : near)
        nearest = std::min(nearest, n.distance);
    QStringList out;
    for (const Near &n : near)
        if (n.distance == nearest && out.size() < max)
            out << entries.at(n.at).trimmed();
    return out;
}

namespace {
// Entries as a document writes them, so one can be copied into it.
QString quotedEntries(const QStringList &entries)
{
    QStringList quoted;
    for (const QString &e : entries)
        quoted << jsonQuoted(e.trimmed());
    return quoted.join(QStringLiteral(", "));
}

// As many entries as a message may list whole.
constexpr qsizetype FewEntries = 5;
} // namespace

QString nearEntriesHint(const QString &text, const QStringList &entries, const QString &noun, const QString &whereListed)
{
    const QStringList near = nearestEntries(text, entries);
    if (!near.isEmpty())
        return QStringLiteral("; the nearest %1 %2").arg(near.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                                                          quotedEntries(near));
    QStringList listed;
    for (const QString &e : entries)
        if (!e.trimmed().isEmpty())
            listed << e;
    if (listed.size() <= FewEntries)
        return QStringLiteral("; the %1 are %2").arg(noun, quotedEntries(listed));
    if (!whereListed.isEmpty())
        return QStringLiteral("; see '%1' for its %2 %3").arg(whereListed).arg(listed.size()).arg(noun);
    return QString();
}

} // namespace mfd
