#pragma once
// Paints a few widgets that change with every frame of a transfer at most once per interval.
// At 921600 baud a 1 KB image block is acknowledged 80 times a second; painting the status
// panels and the bar for each one would sit between the acknowledgement and the next frame.
// The widgets' contents stay current (accessible text, tests, grabs); only painting waits.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace mfd {

class RepaintLimiter : public QObject {
    Q_OBJECT
public:
    explicit RepaintLimiter(int intervalMs, QObject *parent = nullptr);

    void add(QWidget *widget);
    // Call before changing a watched widget. The first change after a quiet interval paints
    // at once; later ones are painted together when the interval is up.
    void changing();
    bool holding() const { return holding_; }

private:
    void release();

    int intervalMs_;
    QList<QPointer<QWidget>> widgets_;
    QElapsedTimer sincePaint_;
    QTimer timer_;
    bool holding_ = false;
};

} // namespace mfd
