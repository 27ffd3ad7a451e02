#include "transfer/transfer_steps.h"
#include "session/arith.h"
#include "transfer/eta.h"
#include "widgets/repaint_limiter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>

namespace mfd {

ProgressSpan progressSpan(qint64 pos, qint64 size)
{
    if (size <= 0)
        return {1, 0};
    constexpr qint64 Max = std::numeric_limits<int>::max();
    pos = std::clamp<qint64>(pos, 0, size);
    if (size <= Max)
        return {static_cast<int>(size), static_cast<int>(pos)};
    return {static_cast<int>(Max), static_cast<int>(static_cast<double>(pos) / static_cast<double>(size) * Max)};
}

ProgressFn windowProgress(QWidget *window)
{
    struct Bar {
        QPointer<QWidget> window;
        QPointer<QProgressBar> bar;
        QPointer<RepaintLimiter> repaints;
        EtaEstimator eta;
        QElapsedTimer clock;
        // What the text was last built from: it changes once a percent or a second.
        qint64 percent = -1;
        std::optional<qint64> secondsLeft;
        QString text;
    };
    auto b = std::make_shared<Bar>();
    b->window = window;
    b->clock.start();
    return [b](qint64 pos, qint64 size) {
        if (!b->bar && b->window) {
            b->bar = b->window->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
            b->repaints = b->window->findChild<RepaintLimiter *>();
        }
        QProgressBar *bar = b->bar;
        if (!bar)
            return;
        const auto now = static_cast<std::uint32_t>(b->clock.elapsed());
        if (pos == 0)
            b->eta.start(pos, now);
        const std::optional<qint64> left = pos < size ? b->eta.secondsLeft(pos, size, now) : std::nullopt;
        const qint64 percent = size <= 0 ? 100 : pos * 100 / size;
        if (percent != b->percent || left != b->secondsLeft || b->text.isEmpty()) {
            b->percent = percent;
            b->secondsLeft = left;
            b->text = progressText(pos, size, left);
        }
        // The bar measures its text for every new value to decide whether to repaint, a cost paid
        // between an acknowledgement and the next frame: it gets a new value only once the fill
        // moves by a pixel, or the file starts or ends.
        const ProgressSpan span = progressSpan(pos, size);
        const qint64 pixel = std::max<qint64>(1, span.maximum / std::max(1, bar->width()));
        const bool newRange = span.maximum != bar->maximum();
        const bool newValue = newRange || span.value == 0 || span.value == span.maximum
                              || std::abs(qint64(span.value) - bar->value()) >= pixel;
        const bool newText = b->text != bar->format();
        if (!newValue && !newText)
            return;
        if (b->repaints)
            b->repaints->changing();
        if (newRange)
            bar->setRange(0, span.maximum);
        if (newValue)
            bar->setValue(span.value);
        if (newText)
            bar->setFormat(b->text);
        bar->setTextVisible(true);
    };
}

AckWait awaitLead(SessionDriver &driver, const Session &s, std::uint8_t lead)
{
    Link &link = driver.link();
    if (since(link.TotalReceived(), s.RxMark) < reply::Ack || link.Available() < 1)
        return AckWait::Waiting;
    return link.ReadByte() == lead ? AckWait::Lead : AckWait::OtherByte;
}

ChecksumAck awaitChecksumAck(SessionDriver &driver, const Session &s, std::uint8_t lead)
{
    if (!driver.arrived(s, reply::Ack))
        return {AckWait::Waiting};
    Link &link = driver.link();
    if (link.ReadByte() != lead)
        return {AckWait::OtherByte};
    return {AckWait::Lead, link.ReadByte()};
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()).toStdString());
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()).toStdString());
    return data;
}

} // namespace mfd
