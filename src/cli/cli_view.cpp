#include "cli/cli_view.h"
#include "session/event_wait.h"
#include "transfer/eta.h"

#include <cstdio>

namespace mfd::cli {

namespace {
void out(const QString &line) { std::fputs(qPrintable(line), stdout); }
} // namespace

CliView::CliView(int linkType, bool progressOnTerminal) : linkType_(linkType), terminal_(progressOnTerminal)
{
    pollTimer_.setSingleShot(true);
    clock_.start();
}

void CliView::showTransferStatus(const QString &text)
{
    // While a file is under way its progress line says what the status text would ("Loading
    // file ..."); the outcomes of the file and of the batch get a line each.
    if (fileUnderWay_)
        return;
    endProgressLine();
    out(text + QLatin1Char('\n'));
    std::fflush(stdout);
}

void CliView::showFileStarted(const QString &name)
{
    endProgressLine();
    file_ = name;
    fileUnderWay_ = true;
    lastPercent_ = -1;
}

void CliView::showFileEnded(const QString &name, bool written)
{
    fileUnderWay_ = false;
    if (!written)
        failed << name;
}

void CliView::showProgress(qint64 pos, qint64 size, bool fileStart)
{
    const auto now = static_cast<std::uint32_t>(clock_.elapsed());
    if (fileStart) {
        // Shown once the file's name and its first acknowledgement are in.
        rate_ = 0;
        eta_.start(pos, now);
        return;
    }
    const int percent = progressPercent(pos, size);
    if (terminal_) {
        // One line, rewritten: file, "37% - 1:05 left" as the window's bar says it, bytes per second.
        const std::optional<qint64> left = pos < size ? eta_.secondsLeft(pos, size, now) : std::nullopt;
        out(QStringLiteral("\r%1  %2  %3 B/s\x1b[K").arg(file_, progressText(pos, size, left)).arg(rate_));
        std::fflush(stdout);
        lineOpen_ = true;
        return;
    }
    // Not a terminal: a plain line at the start and every tenth.
    if (percent / 10 == lastPercent_ / 10 && lastPercent_ >= 0)
        return;
    lastPercent_ = percent;
    out(QStringLiteral("%1 %2% %3 of %4 bytes %5 B/s\n").arg(file_).arg(percent).arg(pos).arg(size).arg(rate_));
}

void CliView::endProgressLine()
{
    if (lineOpen_) {
        out(QStringLiteral("\n"));
        lineOpen_ = false;
    }
}

void CliView::processEvents(bool wait, int maxWaitMs) { runEvents(wait, maxWaitMs, pollTimer_); }

void CliView::reportError(const QString &text)
{
    endProgressLine();
    errors << text;
    std::fprintf(stderr, "mfd: %s\n", qPrintable(text));
}

} // namespace mfd::cli
