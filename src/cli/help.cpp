#include "cli/help.h"

#include <algorithm>
#include <vector>

namespace mfd::cli {

const ToolCommand *toolCommandNamed(QStringView name)
{
    for (const ToolCommand &c : ToolCommands)
        if (name == QLatin1StringView(c.name))
            return &c;
    return nullptr;
}

QStringList toolCommandNames()
{
    QStringList names;
    for (const ToolCommand &c : ToolCommands)
        if (!names.contains(QLatin1String(c.name)))
            names << QString::fromLatin1(c.name);
    return names;
}

QString wrapped(const QString &text, int width)
{
    QString out, line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            out += line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return out + line;
}

namespace {

// Letters to insert, delete or change to turn a into b, case aside.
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
    // Half the word changed is another word, not a slip.
    if (best.isEmpty() || bestDistance > std::max<qsizetype>(2, word.size() / 2))
        return {};
    return best;
}

} // namespace mfd::cli
