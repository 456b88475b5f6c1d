// The program's start-up, ending at its first activation, with the log written.
#include "quitafteractivation.h"
#include "zelk4u1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    Tzelk4f1 window;
    zelk4f1 = &window;
    new QuitAfterActivation(&window);
    window.show();
    return application.exec();
}
