#include "cli/output.h"
#include "engine/plain_text.h"

#include <cstdio>

namespace mfd::cli {

namespace {

void put(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = plainText(text, LineEnds::Keep).toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

bool quietRun = false;
bool dryRun = false;

void write(std::FILE *stream, const QString &text)
{
    put(stream, text);
    std::fflush(stream);
}

} // namespace

void setDryRun(bool on) { dryRun = on; }

void printOut(const QString &text)
{
    if (!dryRun)
        write(stdout, text);
}

void printFrameLine(const QString &line) { write(stdout, line + QLatin1Char('\n')); }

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
}

void printErr(const QString &message) { printErrLine(QStringLiteral("mfd: ") + message); }

void printErrPrompt(const QString &question)
{
    put(stderr, QStringLiteral("mfd: ") + question);
    std::fflush(stderr);
}

void printErrLine(const QString &line)
{
    put(stderr, line + QLatin1Char('\n'));
    std::fflush(stderr);
}

void setQuiet(bool quiet) { quietRun = quiet; }

void printNote(const QString &message)
{
    if (!quietRun && !dryRun)
        printErr(message);
}

void printProgressText(const QString &line)
{
    if (!quietRun && !dryRun)
        printOut(line);
}

void printProgressLine(const QString &text)
{
    if (quietRun || dryRun)
        return;
    std::fputs("\r", stdout);
    put(stdout, plainText(text));
    std::fputs("\x1b[K", stdout);
    std::fflush(stdout);
}

void endProgressLine()
{
    if (!quietRun)
        printOut(QStringLiteral("\n"));
}

} // namespace mfd::cli
