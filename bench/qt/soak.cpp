// A million presses of "Go forward one year" with the event loop running,
// printing the resident memory as the log grows: it should grow with the log
// and by nothing else.

#include "residentmemory.h"
#include "zelk4u1.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Tzelk4f1 window;
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        qFatal("the window was not activated");
    QPushButton *doYear = window.findChild<QPushButton *>("buDoYear");

    const int steps = 1000000;
    const auto start = residentBytes();
    std::printf("%10s %14s %14s\n", "rows", "resident MiB", "bytes per row");
    for (int step = 1; step <= steps; ++step) {
        doYear->click();
        QCoreApplication::processEvents();
        if (step % 100000 == 0) {
            const auto now = residentBytes();
            std::printf("%10d %14.1f %14.1f\n", step, double(now) / (1 << 20), double(now - start) / step);
            std::fflush(stdout);
        }
    }
    return 0;
}
