#include "engine/link/serial_link.h"
#include "engine/base/event_wait.h"
#include "engine/link/link_address.h"
#include "engine/link/port_diagnosis.h"
#include "platform/serial_ports.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace mfd {

SerialLink::SerialLink(QObject *parent) : QObject(parent)
{
    connect(&port_, &QSerialPort::readyRead, this, &SerialLink::pull);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialLink::onError);
}

SerialLink::~SerialLink()
{
    writeOut();
    port_.close();
}

void SerialLink::pull()
{
    const QByteArray chunk = port_.readAll();
    received_.take(chunk.constData(), chunk.size());
}

void SerialLink::onError(QSerialPort::SerialPortError error)
{
    // A vanished device keeps reporting a hang-up until the port is closed: close it, say it once.
    // Qt reports the hang-up as a resource or a read error depending on what errno last held.
    if ((error == QSerialPort::ResourceError || error == QSerialPort::ReadError) && port_.isOpen()) {
        fault_ = QStringLiteral("%1: %2").arg(name_, port_.errorString());
        port_.close();
        received_.drop();
    }
}

QString SerialLink::describeOpenError(const QString &portName, QSerialPort::SerialPortError error,
                                      const QString &systemText)
{
    if (portName.isEmpty() || error == QSerialPort::DeviceNotFoundError)
        openFailureDiagnosis().forget(); // nothing to find out; whatever fails next is another failure
    if (portName.isEmpty())
        return QStringLiteral("No port chosen");
    QString reason;
    switch (error) {
    case QSerialPort::DeviceNotFoundError: {
        const QString hint = schemelessAddressHint(portName);
        return QStringLiteral("%1: no such device").arg(portName) + (hint.isEmpty() ? QString() : QStringLiteral("; ") + hint);
    }
    case QSerialPort::PermissionError:
        // Qt reports a device held by another program (EBUSY, a lock file) as a permission error too.
        reason = QStringLiteral("permission denied or busy");
        break;
    case QSerialPort::OpenError:
        reason = QStringLiteral("busy, already open");
        break;
    default:
        reason = systemText;
        break;
    }
    const QString hint = openFailureDiagnosis().hint(portName, error, error == QSerialPort::PermissionError);
    return QStringLiteral("%1: %2").arg(portName, reason) + (hint.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(hint));
}

bool SerialLink::requestLowLatency(int fd) { return mfd::requestLowLatency(fd); }

void SerialLink::queueOut(const char *data, qsizetype count)
{
    if (!port_.isOpen() || count <= 0)
        return;
    // A posted call, not a zero timer: posted events run at the driver's next processEvents, where
    // Qt may hold a timer back behind other event sources for milliseconds.
    if (out_.isEmpty())
        QMetaObject::invokeMethod(this, &SerialLink::writeOut, Qt::QueuedConnection);
    out_.append(data, count);
}

void SerialLink::writeOut()
{
    if (out_.isEmpty())
        return;
    if (!port_.isOpen()) {
        out_.clear();
        return;
    }
    const char *p = out_.constData();
    qsizetype left = out_.size();
    // Straight to the descriptor while Qt holds nothing queued: its own path enables and then
    // disables a write notifier, two more wake-ups of the event loop for every frame.
    if (port_.bytesToWrite() == 0) {
        const qsizetype taken = writeNow(port_.handle(), p, left);
        p += taken;
        left -= taken;
    }
    if (left > 0) {
        port_.write(p, left);
        port_.flush();
    }
    out_.clear();
    emit wrote();
}

void SerialLink::finishWriting(int maxMs)
{
    writeOut();
    // Not QSerialPort::waitForBytesWritten: a device that keeps sending would keep that going.
    waitUntil(QDeadlineTimer(maxMs), [this] { return !port_.isOpen() || port_.bytesToWrite() == 0; });
}

void SerialLink::close()
{
    writeOut();
    port_.close();
    received_.drop();
}

void SerialLink::open()
{
    writeOut();
    port_.close();
    port_.setPortName(name_);
    port_.setBaudRate(baud_);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::TwoStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    // Looked at before Qt opens the lock file to read it: the lock folder is open to every user.
    if (const QString lock = lockFileInTheWay(name_); !lock.isEmpty())
        throw LinkError(QStringLiteral("%1: not opened (%2)").arg(name_, lock).toStdString());
    if (!port_.open(QIODevice::ReadWrite)) {
        const QString why = describeOpenError(name_, port_.error(), port_.errorString());
        port_.clearError();
        throw LinkError(why.toStdString());
    }
    openFailureDiagnosis().forget();
    // Pseudo-terminals and some bridges have no modem lines; that is no fault of the link.
    port_.setDataTerminalReady(true);
    port_.setRequestToSend(true);
    port_.clearError();
    lowLatency_ = requestLowLatency(static_cast<int>(port_.handle()));
    received_.reset();
    fault_.reset();
}

void SerialLink::setBaudRate(int bps)
{
    writeOut();
    baud_ = bps;
    if (port_.isOpen() && !port_.setBaudRate(bps)) {
        const QString why = port_.errorString();
        port_.clearError();
        throw LinkError(QStringLiteral("%1: cannot set %2 baud: %3").arg(name_).arg(bps).arg(why).toStdString());
    }
}

void SerialLink::clearBuffers()
{
    if (!port_.isOpen())
        return;
    writeOut(); // what was sent before the purge reaches the driver first, and the purge acts on it
    port_.waitForReadyRead(0); // counts what has arrived before it is dropped
    port_.clear(QSerialPort::AllDirections);
    received_.drop();
}

void SerialLink::clearInput()
{
    if (!port_.isOpen())
        return;
    writeOut();
    port_.waitForReadyRead(0);
    port_.clear(QSerialPort::Input);
    received_.drop();
}

} // namespace mfd
