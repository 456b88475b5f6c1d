#ifndef QUITAFTERACTIVATION_H
#define QUITAFTERACTIVATION_H

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

// Ends the event loop once the window's first activation has been handled
// (by the window itself too: the quit is queued behind it).
class QuitAfterActivation : public QObject
{
public:
    explicit QuitAfterActivation(QWidget *window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate)
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                      Qt::QueuedConnection);
        return false;
    }
};

#endif // QUITAFTERACTIVATION_H
