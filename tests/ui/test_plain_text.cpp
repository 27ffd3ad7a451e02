// Names that look like markup, shown by the window as they are spelt: in the error report and in
// the tooltip that says why a port will not open.
#include "app/main_window.h"
#include "fakes.h"
#include "fake_link.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

using namespace mfd;
using namespace mfd::test;

namespace {
// What a label with automatic text format puts on the screen for text.
QString rendered(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}
} // namespace

class TestPlainText : public QObject {
    Q_OBJECT
private slots:
    void craftedNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("link in a file name") << "Cannot read file \"/home/u/<a href=x>click</a>.imz\".";
        QTest::newRow("bold port name") << "<b>Port OK</b>: busy, already open";
        QTest::newRow("whole document") << "<html><body><h1>Connected</h1></body></html>: no such device";
        QTest::newRow("entities") << "/dev/tty&lt;1&gt;: permission denied or busy";
        QTest::newRow("picture") << "<img src=\"/usr/share/pixmaps/debian-logo.png\">/dev/ttyUSB0: busy, already open";
        QTest::newRow("two lines, runs of blanks") << "/dev/pts/9:  busy\n(in use by <i>minicom</i> (process 12))";
        QTest::newRow("plain") << "/dev/ttyUSB0: no such device";
    }
    void craftedNames()
    {
        QFETCH(QString, text);
        FakeLink link;
        FakeClock clock;
        MainWindow w(link, clock);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // The general error report, as a port switch that fails during a session raises it.
        link.open();
        link.failOpens = 1;
        link.openError = text;
        w.portChosen(QStringLiteral("/dev/ttyUSB1"));
        auto *box = w.findChild<QMessageBox *>();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->textFormat(), Qt::PlainText);
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), text);

        // The status panel's tooltip, as the connect loop leaves it after failed tries.
        link.failOpens = -1;
        QTimer::singleShot(0, &w, [&] { w.exitClicked(); });
        w.connectClicked();
        QLabel *panel = w.statusPanel(0);
        const QPoint at(5, 5);
        QHelpEvent hover(QEvent::ToolTip, at, panel->mapToGlobal(at));
        QApplication::sendEvent(panel, &hover);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(rendered(QToolTip::text()), text);
        QToolTip::hideText();
    }
};

QTEST_MAIN(TestPlainText)
#include "test_plain_text.moc"
