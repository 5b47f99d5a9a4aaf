// The bare Qt Widgets window that bench/startup measures the workstation's start against: Qt
// Widgets alone (none of the program's libraries), one label, and on stderr the same marker as
// the workstation when its window has been painted for the first time.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <cstdio>

namespace {
// After the first paint of the window (its frame given to the window system), the marker.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && !done_) {
            done_ = true;
            QTimer::singleShot(0, [] {
                std::fprintf(stderr, "ZV_MARK window painted\n");
                std::fflush(stderr);
            });
        }
        return QObject::eventFilter(o, e);
    }

private:
    bool done_ = false;
};
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel w(QStringLiteral("Окно"));
    FirstPaint mark;
    w.installEventFilter(&mark);
    w.resize(400, 300);
    w.show();
    return app.exec();
}
