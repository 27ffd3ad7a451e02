// "Reboot" stands on "Config" and on the image page as the same large button with large type,
// measured in the real window with each page in front, as the user sees it.
#include "pages/designer_names.h"
#include "user_actions.h"
#include "window_rig.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest>

using namespace mfd;
using namespace mfd::test;

namespace {

struct Look {
    QSize size;
    QFont font;
};

// The button as laid out with its page in front.
Look lookOf(QPushButton *button)
{
    bringToFront(button);
    QApplication::processEvents(); // the page's layout runs once it is shown
    return {button->size(), button->font()};
}

} // namespace

class TestImagePageReboot : public QObject {
    Q_OBJECT
private slots:
    void rebootButtonsLookAlike();
};

void TestImagePageReboot::rebootButtonsLookAlike()
{
    WindowRig r;
    QVERIFY(r.ready());
    // Each "Reboot" with an ordinary button of its own page.
    const std::pair<const char *, const char *> pages[] = {{names::config::Reboot, names::config::ResetAllBc}, {names::image::Reboot, names::image::ResetServiceRecords}};
    QList<Look> reboots;
    for (const auto &[rebootName, ordinaryName] : pages) {
        auto *reboot = r.control<QPushButton>(rebootName);
        auto *ordinary = r.control<QPushButton>(ordinaryName);
        QVERIFY2(reboot && ordinary, rebootName);
        QCOMPARE(reboot->text(), QStringLiteral("Reboot"));
        const Look look = lookOf(reboot);
        QVERIFY(reboot->isVisible());
        const Look plain = lookOf(ordinary);
        QVERIFY2(look.font.pointSizeF() > plain.font.pointSizeF(), rebootName);
        QVERIFY2(look.font.bold() && !plain.font.bold(), rebootName);
        QVERIFY2(look.size.height() > plain.size.height(), rebootName);
        reboots << look;
    }
    QCOMPARE(reboots[1].size, reboots[0].size);
    QCOMPARE(reboots[1].font, reboots[0].font);
}

QTEST_MAIN(TestImagePageReboot)
#include "test_image_page_reboot.moc"
