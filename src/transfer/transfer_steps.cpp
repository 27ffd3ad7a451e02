#include "transfer/transfer_steps.h"
#include "session/arith.h"
#include "session/trace.h"
#include "transfer/eta.h"
#include "widgets/repaint_limiter.h"

#include <QElapsedTimer>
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

namespace {

// The window's progress bar, following the bytes sent.
struct BarProgress {
    QPointer<QWidget> window;
    QPointer<QProgressBar> bar;
    QPointer<RepaintLimiter> repaints;
    EtaEstimator eta;
    QElapsedTimer clock;
    qint64 pos = 0;
    qint64 size = 0;
    bool deferred = false; // the latest pos goes to the bar just before it next paints
    // What the text was last built from: it changes once a percent or a second.
    int percent = -1;
    std::optional<qint64> secondsLeft;
    QString text;

    // The bar measures its text for every new value to decide whether to repaint: it gets a new
    // value only once the fill moves by a pixel, or the file starts or ends.
    void show()
    {
        QProgressBar *b = bar;
        if (!b)
            return;
        const std::optional<qint64> left =
            pos < size ? eta.secondsLeft(pos, size, static_cast<std::uint32_t>(clock.elapsed())) : std::nullopt;
        const int pct = progressPercent(pos, size);
        if (pct != percent || left != secondsLeft || text.isEmpty()) {
            percent = pct;
            secondsLeft = left;
            text = progressText(pos, size, left);
        }
        const ProgressSpan span = progressSpan(pos, size);
        const qint64 pixel = std::max<qint64>(1, span.maximum / std::max(1, b->width()));
        const bool newRange = span.maximum != b->maximum();
        const bool newValue = newRange || span.value == 0 || span.value == span.maximum
                              || std::abs(qint64(span.value) - b->value()) >= pixel;
        const bool newText = text != b->format();
        if (!newValue && !newText)
            return;
        if (repaints)
            repaints->changing();
        if (newRange)
            b->setRange(0, span.maximum);
        if (newValue)
            b->setValue(span.value);
        if (newText)
            b->setFormat(text);
        b->setTextVisible(true);
    }
};

} // namespace

ProgressFn windowProgress(QWidget *window)
{
    auto p = std::make_shared<BarProgress>();
    p->window = window;
    p->clock.start();
    return [p](qint64 pos, qint64 size, bool fileStart) {
        if (!p->bar && p->window) {
            p->bar = p->window->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
            p->repaints = p->window->findChild<RepaintLimiter *>();
        }
        // An empty file counts as one unit, done only once the unit has acknowledged it.
        if (size <= 0) {
            size = 1;
            pos = fileStart ? 0 : 1;
        }
        if (fileStart)
            p->eta.start(pos, static_cast<std::uint32_t>(p->clock.elapsed()));
        p->pos = pos;
        p->size = size;
        // Between an acknowledgement and the next frame, the bar is brought up to date only when
        // it would paint at once; otherwise with the next paint.
        if (p->deferred)
            return;
        if (p->repaints && p->repaints->later([p] {
                p->deferred = false;
                p->show();
            })) {
            p->deferred = true;
            return;
        }
        p->show();
    };
}

AckWait awaitLead(SessionDriver &driver, const Session &s, std::uint8_t lead)
{
    Link &link = driver.link();
    if (since(link.TotalReceived(), s.RxMark) < reply::Ack || link.Available() < 1)
        return AckWait::Waiting;
    const std::uint8_t b = link.ReadByte();
    if (b == lead)
        return AckWait::Lead;
    qCDebug(lcSession).noquote() << unexpectedByte(lead, b);
    return AckWait::OtherByte;
}

ChecksumAck awaitChecksumAck(SessionDriver &driver, const Session &s, std::uint8_t lead)
{
    if (!driver.arrived(s, reply::Ack))
        return {AckWait::Waiting};
    Link &link = driver.link();
    if (const std::uint8_t b = link.ReadByte(); b != lead) {
        qCDebug(lcSession).noquote() << unexpectedByte(lead, b);
        return {AckWait::OtherByte};
    }
    return {AckWait::Lead, link.ReadByte()};
}

} // namespace mfd
