#pragma once
// What a mistyped word was meant to be, among the words known there: a command's name, or an
// entry of a list a document or a page names.

#include <QString>
#include <QStringList>

namespace mfd {

// Letters to insert, delete or change to turn a into b, case aside.
qsizetype editDistance(const QString &a, const QString &b);

// Of candidates, the one nearest to word (fewest letters to change); empty when none is near
// enough to be what was meant.
QString nearestOf(const QString &word, const QStringList &candidates);

// A text as a JSON document writes it, in double quotes with its escapes, and plain: how an
// entry is named to a user who will copy it into a document.
QString jsonQuoted(const QString &text);

// At most max of entries that text may have meant, in the list's order: those that hold it or
// are held in it, case aside; else those fewest letters away from it or from one of their words,
// when few enough to be a slip.
QStringList nearestEntries(const QString &text, const QStringList &entries, int max = 3);

// What follows "'x' is not an entry of ..." so that the user finds the one meant: the nearest
// entries; with none near, every entry when there are few, else where they are listed
// (whereListed, e.g. "mfd help extra"; empty says nothing more). noun is "entries" or "items".
QString nearEntriesHint(const QString &text, const QStringList &entries, const QString &noun,
                        const QString &whereListed = QString());

} // namespace mfd
