#pragma once
// Everything mfd prints goes through here, as plain text: a file name, a document's field, a
// port's description or another program's name cannot write escape sequences to the terminal.

#include <QString>

namespace mfd::cli {

// Results, on standard output.
void printOut(const QString &text);
// --dry-run: the frames are the only result; the rest would be made up (records of zeros, files
// "written"), so printOut, printJson, notes and progress print nothing.
void setDryRun(bool dryRun);
// A frame a dry run would send, a line of standard output.
void printFrameLine(const QString &line);
// A JSON document on standard output: characters a terminal would act on that JSON may hold
// unescaped (DEL, C1 controls, bidirectional overrides) written as \uNNNN escapes, so the output
// stays the same JSON.
void printJson(const QByteArray &json);
// "mfd: " and the message, on a line of standard error.
void printErr(const QString &message);
// "mfd: " and a question on standard error, the cursor left after it for the answer.
void printErrPrompt(const QString &question);
// A line of standard error as it is (the wire trace, the session's messages).
void printErrLine(const QString &line);
// -q: errors only. Progress and notes are left out; results and errors are not.
void setQuiet(bool quiet);
// "mfd: " and a note that is no error (the port taken), on standard error unless quiet.
void printNote(const QString &message);
// A line of progress where no terminal shows it, unless quiet.
void printProgressText(const QString &line);
// The progress line on a terminal, rewritten in place: back to the line's start, the text, the
// rest of the line cleared. endProgressLine() moves on to a new line.
void printProgressLine(const QString &text);
void endProgressLine();

} // namespace mfd::cli
