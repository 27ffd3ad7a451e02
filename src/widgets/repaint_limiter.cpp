#include "widgets/repaint_limiter.h"

#include <QEvent>
#include <algorithm>
#include <utility>

namespace mfd {

RepaintLimiter::RepaintLimiter(int intervalMs, QObject *parent) : QObject(parent), intervalMs_(intervalMs)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &RepaintLimiter::release);
}

void RepaintLimiter::add(QWidget *widget)
{
    widgets_.append(widget);
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->installEventFilter(this);
}

bool RepaintLimiter::eventFilter(QObject *watched, QEvent *event)
{
    // The window paints every region waiting to be painted at once: one paint here means all.
    if (event->type() == QEvent::Paint)
        unpainted_ = false;
    return QObject::eventFilter(watched, event);
}

void RepaintLimiter::changing()
{
    if (holding_)
        return;
    const qint64 elapsed = sincePaint_.isValid() ? sincePaint_.elapsed() : intervalMs_;
    if (elapsed >= intervalMs_) {
        sincePaint_.start();
        unpainted_ = true;
        return;
    }
    // A paint still to come would be made with the widgets held: the window would paint its own
    // background over them, and a steady stream of changes (the connect loop's tries) would hold
    // them blank for good. This change goes with that paint instead.
    if (unpainted_)
        return;
    holding_ = true;
    for (QWidget *w : std::as_const(widgets_))
        if (w)
            w->setUpdatesEnabled(false);
    timer_.start(static_cast<int>(intervalMs_ - elapsed));
}

bool RepaintLimiter::later(std::function<void()> apply)
{
    const bool onScreen = std::any_of(widgets_.cbegin(), widgets_.cend(), [](const QPointer<QWidget> &w) {
        return w && w->isVisible();
    });
    if (!onScreen)
        return false;
    if (!holding_ && (unpainted_ || !sincePaint_.isValid() || sincePaint_.elapsed() >= intervalMs_))
        return false;
    changing();
    deferred_.push_back(std::move(apply));
    return true;
}

void RepaintLimiter::release()
{
    holding_ = false;
    // What the deferred changes change paints now, with the rest: they must not start a new hold
    // (the timer may fire a little before the interval is up), or painting would stay on while
    // holding() says it is held back.
    sincePaint_.invalidate();
    const auto deferred = std::exchange(deferred_, {});
    for (const auto &apply : deferred)
        apply();
    for (QWidget *w : std::as_const(widgets_))
        if (w)
            w->setUpdatesEnabled(true); // repaints the whole widget, with every change held back
    sincePaint_.start();
    unpainted_ = true; // the repaint is only asked for: it comes with the window's next events
}

} // namespace mfd
