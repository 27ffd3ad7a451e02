#include "app/main_window.h"
#include "app/port_chooser.h"
#include "app/shell_options.h"
#include "app/theme.h"
#include "engine/base/clock.h"
#include "engine/link/port_link.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    // --help and --version need no display: they are answered before a window could fail for
    // want of one.
    QStringList given;
    for (int i = 0; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    if (mfd::asksOnlyForText(given)) {
        const QCoreApplication text(argc, argv);
        return mfd::readShellOptions(given).exitStatus.value_or(0);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mfd-shell"));
    // What is left once Qt has taken its own options (-platform, -style, ...).
    const mfd::ShellOptions options = mfd::readShellOptions(QApplication::arguments());
    if (options.exitStatus)
        return *options.exitStatus;
    if (!mfd::applyDarkTheme(app))
        QMessageBox::critical(nullptr, QStringLiteral("mfd-shell"), QStringLiteral("Cannot apply the dark style"));

    mfd::PortLink link;
    mfd::SteadyClock clock;
    mfd::MainWindow window(link, clock);
    if (!options.keep)
        window.session().keepRecordsIn(nullptr);
    if (!options.port.isEmpty())
        window.portChooser()->choose(options.port);
    window.show();
    return app.exec();
}
