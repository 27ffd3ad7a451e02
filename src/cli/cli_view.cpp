#include "cli/cli_view.h"
#include "cli/output.h"
#include "engine/base/event_wait.h"
#include "engine/base/plain_text.h"
#include "engine/session/eta.h"

#include <algorithm>

namespace mfd::cli {

namespace {
QString minutesAndSeconds(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// "file 3 of 20  a.bin  37% - 1:05 left  88000 B/s  batch 2:10 left" in width characters: the
// percentage always, and the name, cut in its middle to the room left but kept to a few
// characters at least; the other parts where they fit, in order of worth: the place in the batch,
// the batch's time left, the rate.
QString fittedLine(const QString &place, const QString &name, const QString &progress, const QString &rate,
                   const QString &batch, int width)
{
    constexpr qsizetype Gap = 2;
    const qsizetype nameAtLeast = std::min<qsizetype>(name.size(), 8);
    qsizetype used = progress.size() + (name.isEmpty() ? 0 : nameAtLeast + Gap);
    const auto fits = [&](const QString &part) {
        if (part.isEmpty() || used + Gap + part.size() > width)
            return false;
        used += Gap + part.size();
        return true;
    };
    const bool withPlace = fits(place);
    const bool withBatch = fits(batch);
    const bool withRate = fits(rate);
    QStringList parts;
    if (withPlace)
        parts << place;
    if (!name.isEmpty())
        parts << elidedInTheMiddle(name, int(nameAtLeast + width - used));
    parts << progress;
    if (withRate)
        parts << rate;
    if (withBatch)
        parts << batch;
    return parts.join(QStringLiteral("  "));
}

} // namespace

CliView::CliView(LinkType linkType, bool progressOnTerminal, const Durations &durations)
    : linkType_(linkType), terminal_(progressOnTerminal), durations_(durations)
{
    pollTimer_.setSingleShot(true);
    clock_.start();
}

void CliView::setBatch(int count, qint64 bytes)
{
    batchFiles_ = count;
    batchBytes_ = bytes;
}

void CliView::showTransferStatus(const QString &text)
{
    // While a file is under way its progress line says what the status text would ("Loading
    // file ..."); the outcomes of the file and of the batch get a line each.
    if (underWay())
        return;
    printMessage(text);
}

CliView::FileOutcome *CliView::current()
{
    return !files.isEmpty() && !files.last().written ? &files.last() : nullptr;
}

const CliView::FileOutcome *CliView::underWay() const
{
    return !files.isEmpty() && !files.last().written ? &files.last() : nullptr;
}

void CliView::fileStarted(const QString &name)
{
    clearProgressLine();
    lastTenth_ = -1;
    if (!transferStart_)
        transferStart_ = clock_.elapsed();
    files << FileOutcome{name, startSize_, 0, std::nullopt, QString()};
}

void CliView::fileEnded(const QString &name, const std::optional<QString> &whyNot)
{
    clearProgressLine();
    transferEnd_ = clock_.elapsed();
    (whyNot ? failed : written) << name;
    // The engine names a file by its path on the card at its end; a file refused before it
    // started has no entry yet.
    if (FileOutcome *f = current()) {
        f->written = !whyNot;
        f->reason = whyNot.value_or(QString());
        f->name = name;
    } else {
        files << FileOutcome{name, 0, 0, false, whyNot.value_or(QString())};
    }
}

void CliView::showProgress(qint64 pos, qint64 size, bool fileStart)
{
    const auto now = static_cast<std::uint32_t>(clock_.elapsed());
    if (fileStart) {
        // Shown once the file's name and its first acknowledgement are in.
        rate_ = 0;
        startSize_ = size;
        if (FileOutcome *f = current())
            f->size = size;
        eta_.start(pos, now);
        return;
    }
    FileOutcome *f = current();
    if (f) {
        f->acknowledged = pos;
        f->size = size;
    }
    const QString name = f ? f->name : QString();
    const QString place = batchFiles_ > 1 ? QStringLiteral("file %1 of %2").arg(files.size()).arg(batchFiles_) : QString();
    if (terminal_) {
        if (lastDrawn_.isValid() && lastDrawn_.elapsed() < durations_.progressLineMs && pos < size)
            return;
        lastDrawn_.start();
        drawLine(place, name, pos, size, now);
        return;
    }
    // Not a terminal: a plain line at the start and every tenth, as it happens.
    const int tenth = progressPercent(pos, size) / 10;
    if (tenth == lastTenth_)
        return;
    lastTenth_ = tenth;
    printMessage(QStringLiteral("%1 %2% %3 of %4 bytes %5 B/s%6")
                     .arg(name)
                     .arg(progressPercent(pos, size))
                     .arg(pos)
                     .arg(size)
                     .arg(rate_)
                     .arg(place.isEmpty() ? QString() : QStringLiteral(", ") + place));
}

void CliView::drawLine(const QString &place, const QString &name, qint64 pos, qint64 size, std::uint32_t now)
{
    const std::optional<qint64> left = pos < size ? eta_.secondsLeft(pos, size, now) : std::nullopt;
    QString batch;
    if (batchFiles_ > 1 && rate_ > 0) {
        // Two estimates: the batch's never shows less time left than the file under way has.
        const qint64 bytesLeft = std::max<qint64>(batchBytes_ - bytesAcknowledged(), 0);
        const qint64 seconds = std::max((bytesLeft + rate_ - 1) / rate_, left.value_or(0));
        batch = QStringLiteral("batch %1 left").arg(minutesAndSeconds(seconds));
    }
    printProgressLine(fittedLine(place, plainText(name), progressText(pos, size, left), QStringLiteral("%1 B/s").arg(rate_),
                                 batch, progressLineWidth()));
}

qint64 CliView::bytesAcknowledged() const
{
    qint64 sum = 0;
    for (const FileOutcome &f : files)
        sum += f.written.value_or(false) ? f.size : f.acknowledged;
    return sum;
}

qint64 CliView::transferMs() const
{
    if (!transferStart_)
        return 0;
    return (underWay() || !transferEnd_ ? clock_.elapsed() : *transferEnd_) - *transferStart_;
}

void CliView::processEvents(bool wait, int maxWaitMs) { runEvents(wait, maxWaitMs, pollTimer_); }

void CliView::portLost(const QString &why, const std::optional<UploadProgress> &stopped)
{
    clearProgressLine();
    portLostTold = true;
    // The system's words, then what to check: a line each.
    for (const QString &line : why.split(QLatin1Char('\n')))
        error(line);
    if (stopped)
        for (const QString &line : stoppedLines(*stopped))
            printErr(line);
}

void CliView::error(const QString &text)
{
    errors << text;
    printErr(text);
}

} // namespace mfd::cli
