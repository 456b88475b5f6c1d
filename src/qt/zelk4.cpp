#include "zelk4u1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 always does this: on a high-DPI screen the whole window grows,
    // not its fonts alone, and pictures are drawn at the screen's pixels.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
    QApplication application(argc, argv);
    Tzelk4f1 window;
    zelk4f1 = &window;
    window.show();
    return application.exec();
}
