#pragma once
// Everything mfd prints goes through here, as plain text: a file name, a document's field, a
// port's description or another program's name cannot write escape sequences to the terminal.
// Results go to standard output; progress, messages and errors to standard error, where the one
// progress line a terminal shows is cleared before any other line is written, so a trace or an
// error never runs into it.

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace mfd::cli {

// Results, on standard output. A reader that has gone away loses them; the tool goes on.
void printOut(const QString &text);
// A JSON document on standard output: characters a terminal would act on that JSON may hold
// unescaped (DEL, C1 controls, bidirectional overrides) written as \uNNNN escapes, so the output
// stays the same JSON.
void printJson(const QByteArray &json);
// Whether printJson has printed a document in this run.
bool jsonPrinted();
// --dry-run: the frames are the only result; the rest would be made up (records of zeros, files
// "written"), so printOut, printJson, notes, messages and progress print nothing.
void setDryRun(bool dryRun);
// A frame a dry run would send, a line of standard output.
void printFrameLine(const QString &line);
// "mfd: " and the message, on a line of standard error.
void printErr(const QString &message);
// Every message printErr printed in this run, for a JSON report.
QStringList errorsSaid();
// "mfd: warning: " and the message, on standard error, even with -q: something the user should
// weigh that stops nothing. It is no error: the JSON report lists it under "warnings".
void printWarning(const QString &message);
// "mfd: " and a question on standard error, the cursor left after it for the answer.
void printErrPrompt(const QString &question);
// A line of standard error as it is (the wire trace, the session's messages).
void printErrLine(const QString &line);
// -q: errors only. Progress, messages and notes are left out; results and errors are not.
void setQuiet(bool quiet);
// "mfd: " and a note that is no error (the port taken), on standard error.
void printNote(const QString &message);
// A line of standard error that is no error (a transfer's status, a tenth of a file done).
void printMessage(const QString &line);
// The progress line on a terminal (standard error), drawn in place and cut to the terminal's
// width; clearProgressLine() takes it away.
void printProgressLine(const QString &text);
void clearProgressLine();
// The characters a progress line may take: one column short of the terminal's width, since a
// line that fills it would wrap on some terminals.
int progressLineWidth();
// text in at most room characters: cut in its middle to an ellipsis, so that both its start and
// its end (a file's number, its extension) still show.
QString elidedInTheMiddle(const QString &text, int room);

// --json: what the command did, printed as one document at the end when the command printed no
// document of its own (a record, a list), however it ended.
void setJsonWanted(bool wanted);
bool jsonWanted();
QJsonObject &jsonReport();
// A result in words, left out where --json gives the report.
void textResult(const QString &text);

} // namespace mfd::cli
