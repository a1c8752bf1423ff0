// A window to drag files from, for the end-to-end drop tests: a press on it starts a drag
// of the addresses given on the command line through the window system, offering a copy
// or a move, as a file manager does. When the drag ends it prints what the target did
// ("copy", "move", "link" or "refused") and stays, as a file manager does, so that the
// target can still fetch the addresses it was promised; the test ends it.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class Source final : public QWidget {
public:
    explicit Source(QList<QUrl> urls) : urls_(std::move(urls)) {
        setWindowTitle("Drag source");
        setFixedSize(120, 120);
        setStyleSheet("background: #808080");
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* offered = new QMimeData;
        offered->setUrls(urls_);
        auto* drag = new QDrag(this);
        drag->setMimeData(offered);
        const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        const char* said = done == Qt::CopyAction ? "copy" : done == Qt::MoveAction ? "move"
                         : done == Qt::LinkAction ? "link" : "refused";
        std::printf("%s\n", said);
        std::fflush(stdout);
    }

private:
    QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (const QString& a : app.arguments().mid(1)) urls << QUrl(a);
    Source source(urls);
    source.move(0, 0);
    source.show();
    return app.exec();
}
