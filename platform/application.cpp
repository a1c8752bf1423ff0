// The application object and the stand-in fonts.
#include "platform/application.h"

#include "platform/command_line.h"
#include "platform/picture.h"
#include "platform/widgets_p.h"

#include <QApplication>
#include <QTimer>
#include <QByteArray>
#include <QFont>
#include <QFontDatabase>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace platform {

void registerFontStandIns() {
    // "Comic Sans MS" is rarely installed on Linux; Comic Neue draws the same hand-lettered
    // look. The classic dialog font has the metrics of Liberation Sans, so texts fit
    // the places they were laid out for.
    QFont::insertSubstitutions("Comic Sans MS", {"Comic Neue", "Comic Sans", "Sans Serif"});
    QFont::insertSubstitutions("MS Sans Serif", {"Liberation Sans", "Arimo", "DejaVu Sans", "Sans Serif"});
}

namespace {
const char* const kNamedFamilies[] = {"MS Sans Serif", "Comic Sans MS"};
}

QStringList drawnFamilies(const QString& family) {
    const QStringList standIns = QFont::substitutes(family);
    if (standIns.isEmpty()) return {family};
    const QStringList installed = QFontDatabase::families();
    if (installed.contains(family, Qt::CaseInsensitive)) return {family};
    for (qsizetype i = 0; i < standIns.size(); ++i)
        if (installed.contains(standIns[i], Qt::CaseInsensitive)) return standIns.mid(i);
    return {family};  // nothing of it installed: the toolkit finds the nearest match
}

QString namedFamily(const QFont& font) {
    for (const char* name : kNamedFamilies)
        if (font.families() == drawnFamilies(name)) return name;
    return font.family();
}

namespace {

// What the toolkit says while it opens the display, held back: when no display can be
// opened the player gets one line of ours instead of the toolkit's several.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
std::vector<HeldMessage> heldMessages;
QtMessageHandler passOn = nullptr;

// The one line that says no display could be opened, made before the display is asked for,
// since for a display that never answers it is written from a signal handler.
char noDisplayLine[512];

void sayNoDisplay() {
    const ssize_t written = ::write(STDERR_FILENO, noDisplayLine, std::strlen(noDisplayLine));
    (void)written;
    std::_Exit(1);  // nothing is made yet that needs ending
}

void noAnswer(int) { sayNoDisplay(); }

// How long a display may take to answer before the game gives up on it: a display on the
// far side of a slow network answers within a few seconds.
constexpr unsigned kDisplayAnswerSeconds = 10;

void whileOpening(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // The toolkit's one fatal message at this point: no window-system plugin could start.
    if (type == QtFatalMsg && text.contains("platform plugin")) sayNoDisplay();
    if (type == QtFatalMsg) {
        passOn(type, context, text);
        return;
    }
    heldMessages.push_back({type, context.category, text});
}

// The application object, made with the display open.
std::unique_ptr<QApplication> openDisplay(int& argc, char** argv) {
    std::string where;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) where += std::string(where.empty() ? "" : ", ") + name + "=" + value;
    }
    if (where.empty()) where = "DISPLAY is not set";
    std::snprintf(noDisplayLine, sizeof noDisplayLine,
                  "tavelo: no display could be opened (%s); the game needs a desktop to show its window\n",
                  where.c_str());

    passOn = qInstallMessageHandler(whileOpening);
    struct sigaction waiting {}, before {};
    waiting.sa_handler = noAnswer;
    sigemptyset(&waiting.sa_mask);
    ::sigaction(SIGALRM, &waiting, &before);
    ::alarm(kDisplayAnswerSeconds);
    auto app = std::make_unique<QApplication>(argc, argv);
    ::alarm(0);
    ::sigaction(SIGALRM, &before, nullptr);
    qInstallMessageHandler(passOn);
    for (const HeldMessage& m : heldMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
        passOn(m.type, context, m.text);
    }
    heldMessages.clear();
    return app;
}

}  // namespace

struct Application::Impl {
    Impl(int& argc, char** argv) : app(openDisplay(argc, argv)) {}
    std::unique_ptr<QApplication> app;
};

Application::Application(int& argc, char** argv) {
    QApplication::setApplicationName("Tavelo");
    QApplication::setApplicationVersion("0.1");
    QApplication::setDesktopFileName("org.example.tavelo");
    pictureFile_ = readCommandLine(argc, argv);
    // The picture named decodes while the display opens and the windows are built.
    if (pictureFile_) startLoadingPicture(*pictureFile_);
    else noPictureAhead();
    d_ = std::make_unique<Impl>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    registerFontStandIns();
}

Application::~Application() = default;

int Application::run(std::function<void()> first) {
    if (first) {
        // The windows shown before the loop paint first; whatever comes next waits for that.
        QTimer::singleShot(0, qApp, [first = std::move(first)] {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            first();
        });
    }
    return QApplication::exec();
}

}  // namespace platform
