// A window to drag files from, for the end-to-end drop tests: a press on it starts a drag
// of the addresses given on the command line through the window system, offering a copy
// or a move, as a file manager does. Each answer of a window under the pointer is printed
// as it comes ("answer copy", "answer refused", ...), so that the test lets go only once
// the target has said what it would do; when the drag ends it prints what the target did
// ("copy", "move", "link" or "refused") and stays, as a file manager does, so that the
// target can still fetch the addresses it was promised; the test ends it.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// The target's answers to where the pointer is (XdndStatus), as they reach this program.
class Answers final : public QAbstractNativeEventFilter {
public:
    explicit Answers(xcb_connection_t* c)
        : status_(atom(c, "XdndStatus")), copy_(atom(c, "XdndActionCopy")), move_(atom(c, "XdndActionMove")),
          link_(atom(c, "XdndActionLink")) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
        const auto* m = static_cast<const xcb_client_message_event_t*>(message);
        if (m->type != status_) return false;
        const bool accepts = m->data.data32[1] & 1;
        const xcb_atom_t action = m->data.data32[4];
        const char* said = !accepts ? "refused" : action == copy_ ? "copy" : action == move_ ? "move"
                         : action == link_ ? "link" : "other";
        std::printf("answer %s\n", said);
        std::fflush(stdout);
        return false;
    }

private:
    xcb_atom_t status_, copy_, move_, link_;
};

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
        std::printf("dragging\n");
        std::fflush(stdout);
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
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return 1;
    Answers answers(x11->connection());
    app.installNativeEventFilter(&answers);
    QList<QUrl> urls;
    for (const QString& a : app.arguments().mid(1)) urls << QUrl(a);
    Source source(urls);
    source.move(0, 0);
    source.show();
    return app.exec();
}
