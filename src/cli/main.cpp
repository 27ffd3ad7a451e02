// mfd: every job of the window from the command line, on the same engine, link and frames.
#include "cli/tool.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mfd"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MFD_VERSION));
    return mfd::cli::runCommandLine(QCoreApplication::arguments());
}
