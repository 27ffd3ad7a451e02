#pragma once
// Text that came from outside (a file name, a document, a port's description, another process's
// name, the unit) as it may be shown on a terminal or in a label: nothing in it can move the
// cursor, retitle or clear the terminal, or turn the line around.

#include <QString>

namespace mfd {

enum class LineEnds { Keep, Escape };

// C0 controls (but the line end, where kept), DEL, C1 controls and the bidirectional embeddings,
// overrides and isolates shown as \xNN (\uNNNN above 0xFF); everything else as it is.
QString plainText(const QString &text, LineEnds lineEnds = LineEnds::Escape);
// Whether plainText escapes c.
bool escapedInPlainText(QChar c, LineEnds lineEnds = LineEnds::Escape);

// A value quoted in a message: plain, on one line, and cut to a readable length.
QString quotedValue(const QString &text, int maxChars = 80);

} // namespace mfd
