/*
 * Reads mfd-shell's own command line into ShellOptions. asksOnlyForText scans the raw arguments
 * for a request for help or the version, so that it can be answered before any display is needed.
 * readShellOptions parses the arguments with QCommandLineParser and prints the help, the version
 * or the error itself. It then sets exitStatus to 0 or 2, and the caller ends at once. Otherwise
 * it fills in the port, from --port or else MFD_PORT, and whether records are kept before a save.
 */
#include "app/shell_options.h"

#include <QCommandLineParser>
#include <cstdio>

namespace mfd {

namespace {

void print(std::FILE *to, const QString &text)
{
    // The text goes out in the local 8-bit encoding and is flushed at once, so it is written
    // before the caller returns the exit status.
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), to);
    std::fflush(to);
}

} // namespace

bool asksOnlyForText(const QStringList &arguments)
{
    // Starts at 1 to skip the program's name. "--" ends the options, so ["mfd-shell", "--", "-h"]
    // gives false: the "-h" there is an argument.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--"))
            break;
        if (a == QLatin1String("-h") || a == QLatin1String("--help") || a == QLatin1String("-V")
            || a == QLatin1String("--version"))
            return true;
    }
    return false;
}

ShellOptions readShellOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The service shell for the multi-function display: its coding records, gearbox, gamma, service "
                       "commands and uploads, from one window. mfd(1) does the same from the command line."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("This text."));
    const QCommandLineOption version({QStringLiteral("V"), QStringLiteral("version")},
                                     QStringLiteral("The version of mfd-shell."));
    const QCommandLineOption port({QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("The port the chooser starts on, as if typed there: a serial port, or "
                                                 "a network bridge's address (socket://HOST:PORT, rfc2217://HOST:PORT); "
                                                 "default MFD_PORT."),
                                  QStringLiteral("PORT"));
    const QCommandLineOption noKeep(QStringLiteral("no-keep"),
                                    QStringLiteral("Save records without keeping the unit's own in the history first."));
    parser.addOptions({help, version, port, noKeep});

    ShellOptions options;
    // The result of parse() is kept and not acted on yet. An unknown option makes it false, but a
    // --help or --version on the same line is still answered first.
    const bool parsed = parser.parse(arguments);
    // Help and the version are answered whatever else the line holds: the options Qt takes are
    // not known here when no window is made for them.
    if (parser.isSet(help)) {
        print(stdout, parser.helpText());
        options.exitStatus = 0;
        return options;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("mfd-shell %1\n").arg(QStringLiteral(MFD_VERSION)));
        options.exitStatus = 0;
        return options;
    }
    // Positional arguments parse without error, but mfd-shell takes none, so they are refused with
    // status 2, the same as a parse error. The message is the parser's own error text only when
    // parsing failed.
    if (!parsed || !parser.positionalArguments().isEmpty()) {
        const QString why = parsed ? QStringLiteral("mfd-shell takes no arguments, only options") : parser.errorText();
        print(stderr, QStringLiteral("mfd-shell: %1\nTry 'mfd-shell --help'.\n").arg(why));
        options.exitStatus = 2;
        return options;
    }
    // --port wins over MFD_PORT. The port is empty when neither is given, and then the chooser
    // keeps its own first port.
    options.port = parser.isSet(port) ? parser.value(port) : qEnvironmentVariable("MFD_PORT");
    options.keep = !parser.isSet(noKeep);
    return options;
}

} // namespace mfd
