// The connect loop on the real serial link, against pseudo-terminals held by another open: the
// reason a port will not open is diagnosed once per failure, not on each try 50 ms apart.
#include "fakes.h"
#include "engine/link/port_diagnosis.h"
#include "engine/link/serial_link.h"

#include <QtTest>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <unistd.h>

using namespace mfd;
using namespace mfd::test;

namespace {

// A pseudo-terminal whose port is held open by another link, so that opening it again fails.
struct HeldPort {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    QString port;
    SerialLink holder;

    HeldPort()
    {
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            port = QString::fromLocal8Bit(ptsname(master));
        holder.setPortName(port);
        holder.open();
    }
    ~HeldPort()
    {
        holder.close();
        if (master >= 0)
            close(master);
    }
};

constexpr int TriesPerPhase = 20;

} // namespace

class TestConnectRetries : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { openFailureDiagnosis().setDiagnose(OpenFailureDiagnosis::defaultDiagnose()); }

    // Each phase retries one port; "gone" names no device at all.
    void diagnosedOncePerFailure_data()
    {
        QTest::addColumn<QStringList>("phases");
        QTest::addColumn<QStringList>("diagnosed");
        QTest::newRow("same port, same failure") << QStringList{"a", "a", "a"} << QStringList{"a"};
        QTest::newRow("another port") << QStringList{"a", "b", "b"} << QStringList{"a", "b"};
        QTest::newRow("back to the first port") << QStringList{"a", "b", "a"} << QStringList{"a", "b", "a"};
        // A missing device is another failure: the held port is looked at again when it returns.
        QTest::newRow("device gone in between") << QStringList{"a", "gone", "a"} << QStringList{"a", "a"};
    }
    void diagnosedOncePerFailure()
    {
        QFETCH(QStringList, phases);
        QFETCH(QStringList, diagnosed);
        HeldPort a, b;
        QVERIFY(a.holder.isOpen() && b.holder.isOpen());
        const std::map<QString, QString> ports{{"a", a.port}, {"b", b.port}, {"gone", "/dev/mfd-no-such-port"}};
        QStringList seen;
        openFailureDiagnosis().setDiagnose([&](const QString &device, bool) {
            for (const auto &[key, port] : ports)
                if (port == device)
                    seen << key;
            return QStringLiteral("in use by another program");
        });

        SerialLink link;
        FakeClock clock;
        FakeView view;
        SessionDriver driver(link, clock, view, view);
        view.driver = &driver;
        link.setPortName(ports.at(phases.first()));
        QStringList tips;
        view.onEvents = [&](FakeView &v) {
            tips << v.panelTip[0];
            const int phase = v.eventCalls / TriesPerPhase;
            if (phase >= phases.size())
                driver.requestExit();
            else
                link.setPortName(ports.at(phases[phase]));
        };
        driver.connect();

        QCOMPARE(view.eventCalls, TriesPerPhase * int(phases.size()));
        QCOMPARE(seen, diagnosed);
        // Every try still says why, hint included.
        for (int i = 0; i < tips.size(); ++i)
            QVERIFY2(tips[i].contains(phases[i / TriesPerPhase] == "gone" ? "no such device" : "(in use by another program)"),
                     qPrintable(tips[i]));
    }
};

QTEST_GUILESS_MAIN(TestConnectRetries)
#include "test_connect_retries.moc"
