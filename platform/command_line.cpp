// The command line, read with the toolkit's parser.
#include "platform/command_line.h"

#include "platform/words.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// The options the application object takes for itself, as `-name value` or `-name`; they
// are known here only so that they are not refused, and they are left where they are.
constexpr const char* kToolkitOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session", "display", "geometry", "style", "stylesheet", "qmljsdebugger",
};
constexpr const char* kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// The name the game goes by on a command line, whatever path it was started by.
constexpr const char* kProgram = "tavelo";

[[noreturn]] void usageError(const QString& text) {
    std::fprintf(stderr, "%s: %s Try '%s --help'.\n", kProgram, qPrintable(text), kProgram);
    std::fflush(stderr);
    std::exit(2);
}

QString fromWords(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The toolkit's help text, its usage line naming the game as it is typed, and after it how
// pictures come in and what the exit status says.
QString helpText(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    const qsizetype lineEnd = text.indexOf('\n');
    text = "Usage: " + QString::fromLatin1(kProgram) + " [options] [FILE]" + text.mid(lineEnd);
    text += "\n" + fromWords(words::wrapped(words::waysIn(), 79)) + "\n\nExit status:\n";
    for (const words::ExitStatus& e : words::exitStatuses())
        text += "  " + QString::number(e.status) + "  " + fromWords(words::wrapped(e.when, 79 - 5, "     ")) + "\n";
    return text;
}

}  // namespace

std::optional<std::string> readCommandLine(int argc, char** argv) {
    // Started with nothing after its name, as a desktop starts it, the game has nothing to
    // read, and makes nothing to read it with.
    if (argc <= 1) return std::nullopt;
    // A core application object needs no display; it gives the parser the program's name
    // and arguments, and is gone before the real one opens the display.
    int count = argc;
    QCoreApplication probe(count, argv);

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(fromWords(words::kSummary) + ".");
    // The toolkit's own help option would bring --help-all along, which lists options the
    // game does not offer; this one lists the game's options only.
    const auto gameOption = [](const words::Option& o) {
        return QCommandLineOption({fromWords(o.shortName), fromWords(o.longName)}, fromWords(o.text));
    };
    const QCommandLineOption help = gameOption(words::options()[0]);
    const QCommandLineOption version = gameOption(words::options()[1]);
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument("FILE", fromWords(words::fileArgument()), "[FILE]");
    for (const char* name : kToolkitOptionsWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), "value");
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kToolkitFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    if (!parser.parse(QCoreApplication::arguments())) usageError(parser.errorText());
    if (parser.isSet(version)) parser.showVersion();  // ends the program with status 0
    if (parser.isSet(help)) {
        std::fputs(qPrintable(helpText(parser)), stdout);
        std::exit(0);
    }

    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) usageError("One picture file at most.");
    if (files.isEmpty()) return std::nullopt;
    // The name's own bytes, for a name that is not valid text in the locale.
    for (int n = 1; n < argc; ++n)
        if (QString::fromLocal8Bit(argv[n]) == files.front()) return std::string(argv[n]);
    return QFile::encodeName(files.front()).toStdString();
}

}  // namespace platform
