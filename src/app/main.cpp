#include "app/main_window.h"
#include "app/theme.h"
#include "engine/base/clock.h"
#include "engine/link/port_link.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mfd-shell"));
    if (!mfd::applyDarkTheme(app))
        QMessageBox::critical(nullptr, QStringLiteral("mfd-shell"), QStringLiteral("Cannot apply the dark style"));

    mfd::PortLink link;
    mfd::SteadyClock clock;
    mfd::MainWindow window(link, clock);
    window.show();
    return app.exec();
}
