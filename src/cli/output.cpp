#include "cli/output.h"
#include "engine/base/plain_text.h"
#include "platform/console.h"

#include <QJsonArray>
#include <algorithm>
#include <cstdio>

namespace mfd::cli {

namespace {

bool quietRun = false;
bool dryRun = false;
bool jsonDone = false;
bool progressShown = false; // a progress line stands on the terminal
QStringList errors;

void put(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = plainText(text, LineEnds::Keep).toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
    // A closed pipe: what follows is lost as well, and the tool goes on.
    std::clearerr(stream);
}

// A line of standard error, after the progress line is taken away. One line: a line feed in a
// name it quotes is shown as \x0A, so no name can put a line of its own below it.
void errLine(const QString &line)
{
    clearProgressLine();
    put(stderr, plainText(line) + QLatin1Char('\n'));
}

} // namespace

void setDryRun(bool on) { dryRun = on; }
void setQuiet(bool quiet) { quietRun = quiet; }

void printOut(const QString &text)
{
    if (!dryRun)
        put(stdout, text);
}

void printFrameLine(const QString &line) { put(stdout, line + QLatin1Char('\n')); }

void printJson(const QByteArray &json)
{
    const QString text = QString::fromUtf8(json);
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Outside its strings a JSON text is ASCII; inside them \uNNNN stands for the character.
        if (escapedInPlainText(c, LineEnds::Keep))
            out += QString::asprintf("\\u%04X", unsigned(c.unicode()));
        else
            out += c;
    }
    printOut(out);
    jsonDone = true;
}

bool jsonPrinted() { return jsonDone; }

void printErr(const QString &message)
{
    errors << message;
    errLine(QStringLiteral("mfd: ") + message);
}

QStringList errorsSaid() { return errors; }

void printWarning(const QString &message)
{
    errLine(QStringLiteral("mfd: warning: ") + message);
    QJsonArray warnings = jsonReport()[QStringLiteral("warnings")].toArray();
    warnings.append(message);
    jsonReport()[QStringLiteral("warnings")] = warnings;
}

void printErrPrompt(const QString &question)
{
    clearProgressLine();
    put(stderr, QStringLiteral("mfd: ") + question);
}

void printErrLine(const QString &line) { errLine(line); }

void printNote(const QString &message)
{
    if (!quietRun && !dryRun)
        errLine(QStringLiteral("mfd: ") + message);
}

void printMessage(const QString &line)
{
    if (!quietRun && !dryRun)
        errLine(line);
}

void printProgressLine(const QString &text)
{
    if (quietRun || dryRun)
        return;
    const int width = progressLineWidth();
    QString shown = plainText(text);
    if (shown.size() > width)
        shown = shown.left(width - 1) + QChar(0x2026);
    std::fputs("\r", stderr);
    put(stderr, shown);
    std::fputs("\x1b[K", stderr);
    std::fflush(stderr);
    progressShown = true;
}

int progressLineWidth() { return std::max(terminalColumns() - 1, 10); }

QString elidedInTheMiddle(const QString &text, int room)
{
    if (text.size() <= room)
        return text;
    if (room <= 1)
        return QString(QChar(0x2026)).left(room);
    // The end gets the larger part: names in a batch tend to differ there (logo-1.bin, logo-2.bin).
    const int head = (room - 1) / 3;
    return text.left(head) + QChar(0x2026) + text.right(room - 1 - head);
}

void clearProgressLine()
{
    if (!progressShown)
        return;
    progressShown = false;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
}

namespace {
bool jsonIsWanted = false;
} // namespace

void setJsonWanted(bool wanted) { jsonIsWanted = wanted; }
bool jsonWanted() { return jsonIsWanted; }

QJsonObject &jsonReport()
{
    static QJsonObject report;
    return report;
}

void textResult(const QString &text)
{
    if (!jsonIsWanted)
        printOut(text);
}

} // namespace mfd::cli
