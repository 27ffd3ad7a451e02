#pragma once
// Paints a few widgets that change with every frame of a transfer at most once per interval.
// At 921600 baud a 1 KB image block is acknowledged 80 times a second; painting the status
// panels and the bar for each one would sit between the acknowledgement and the next frame.
// The widgets' contents stay current (accessible text, tests, grabs); only painting waits, and
// whatever a caller chose to put off with later().

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace mfd {

class RepaintLimiter : public QObject {
    Q_OBJECT
public:
    explicit RepaintLimiter(int intervalMs, QObject *parent = nullptr);

    // Watches widget and the widgets it holds now.
    void add(QWidget *widget);
    // Call before changing a watched widget. The first change after a quiet interval paints
    // at once; later ones are painted together when the interval is up. Painting is held back
    // only once the widgets have painted what came before.
    void changing();
    bool holding() const { return holding_; }
    // For a change that is costly to make and shows only when painted: true when apply was put
    // off to the end of the interval, just before the widgets paint, because a change now would
    // not paint yet; false when the caller should make it at once (a quiet interval, or no
    // watched widget on screen).
    bool later(std::function<void()> apply);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void release();

    int intervalMs_;
    QList<QPointer<QWidget>> widgets_;
    std::vector<std::function<void()>> deferred_;
    QElapsedTimer sincePaint_;
    QTimer timer_;
    bool holding_ = false;
    bool unpainted_ = false; // a paint of the widgets is asked for and has not been made yet
};

} // namespace mfd
