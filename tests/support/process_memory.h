#pragma once
// How much memory a process holds, as /proc tells it: for the tests where a peer that floods or
// never reads must not make a program grow.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace mfd::test {

// Under AddressSanitizer a process holds shadow memory and freed blocks in quarantine, hundreds
// of MB that say nothing of what it keeps: bounds on its memory are checked without it only.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool MemoryMeasured = false;
#else
inline constexpr bool MemoryMeasured = true;
#endif

// The resident memory of process pid in kB, or -1 once it has gone.
inline qint64 residentKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace mfd::test
