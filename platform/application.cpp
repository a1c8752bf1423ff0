// The application object and the stand-in fonts.
#include "platform/application.h"

#include <QApplication>
#include <QFont>

namespace platform {

void registerFontStandIns() {
    // "Comic Sans MS" is rarely installed on Linux; Comic Neue draws the same hand-lettered
    // look. The classic dialog font has the metrics of Liberation Sans, so texts fit
    // the places they were laid out for.
    QFont::insertSubstitutions("Comic Sans MS", {"Comic Neue", "Comic Sans", "Sans Serif"});
    QFont::insertSubstitutions("MS Sans Serif", {"Liberation Sans", "Arimo", "DejaVu Sans", "Sans Serif"});
}

struct Application::Impl {
    Impl(int& argc, char** argv) : app(argc, argv) {}
    QApplication app;
};

Application::Application(int& argc, char** argv) : d_(std::make_unique<Impl>(argc, argv)) {
    QApplication::setApplicationName("Tavelo");
    QApplication::setApplicationVersion("0.1");
    QApplication::setDesktopFileName("org.example.Tavelo");
    QApplication::setQuitOnLastWindowClosed(false);
    registerFontStandIns();
}

Application::~Application() = default;

int Application::run() { return QApplication::exec(); }

}  // namespace platform
