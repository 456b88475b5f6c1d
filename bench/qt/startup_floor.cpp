// The least a Qt program does to show a window of zelk4's size and see it activated.
#include "quitafteractivation.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(573, 302);
    new QuitAfterActivation(&window);
    window.show();
    return application.exec();
}
