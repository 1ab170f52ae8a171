#include "painting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace telvara::bench {
namespace {

// Sees every paint of the application while it lives.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(const std::function<bool(QWidget*)>& accepts) : accepts_(accepts)
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    bool armed = true;
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (armed && event->type() == QEvent::Paint && watched->isWidgetType() &&
            accepts_(static_cast<QWidget*>(watched)->window())) {
            painted = true;
        }
        return false;
    }

private:
    const std::function<bool(QWidget*)>& accepts_;
};

}  // namespace

void RunUntilPainted(const std::function<void()>& action, const std::function<bool(QWidget* window)>& accepts,
                     PaintFrom from)
{
    PaintWatch watch(accepts);
    watch.armed = from == PaintFrom::ActionStart;
    action();
    watch.armed = true;
    QElapsedTimer waited;
    waited.start();
    // A window paints in one pass of the repaint manager, children after their parent, so
    // the pass that painted one part of it has painted every part that needed it.
    while (!watch.painted) {
        if (waited.elapsed() > 60000) {
            std::fprintf(stderr, "telvara_bench: the window never painted\n");
            std::exit(2);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void ShowUntilPainted(QWidget& window, const std::function<void()>& show)
{
    RunUntilPainted(show, [&window](QWidget* painted) { return painted == &window; }, PaintFrom::ActionStart);
}

void Settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace telvara::bench
