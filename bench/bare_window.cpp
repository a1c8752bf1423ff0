// The floor the game's start-up is measured against: a bare Qt window of the main window's
// size with a menu bar of two menus, and nothing else.
#include <QApplication>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Bare");
    auto* bar = new QMenuBar(&window);
    QMenu* game = bar->addMenu("&Game");
    game->addAction("&New");
    game->addAction("&Quit");
    bar->addMenu("&Option")->addAction("&About");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(bar);
    window.setFixedSize(404, 295);
    window.show();
    return app.exec();
}
