#include "painting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace telvara::bench {
namespace {

class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void ShowUntilPainted(QWidget& window, const std::function<void()>& show)
{
    PaintWatch watch;
    QPointer<QWidget> guarded(&window);
    window.installEventFilter(&watch);
    show();
    QElapsedTimer waited;
    waited.start();
    // The whole window paints in one pass of the repaint manager, children after their
    // parent, so the pass that painted the window has painted everything in it.
    while (!watch.painted) {
        if (guarded.isNull() || waited.elapsed() > 60000) {
            std::fprintf(stderr, "telvara_bench: a window closed or never painted\n");
            std::exit(2);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    window.removeEventFilter(&watch);
}

void Settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace telvara::bench
