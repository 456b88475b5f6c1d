// The fair floor for the program's start-up: its form as the designer laid it
// out, nine controls, the log in its own face holding as many lines as the
// start-up log, the window's icon (the desktop takes its pictures when the
// window is shown), and no model behind it; seen activated, as the program is.
#include "quitafteractivation.h"
#include "ui_zelk4u1.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPixmap>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    Ui::Tzelk4f1 form;
    form.setupUi(&window);
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap(QStringLiteral(":/icons/zelk4-%1.png").arg(size)));
    window.setWindowIcon(icon);
    QFont reportFont(QStringLiteral("Courier New"));
    reportFont.setPixelSize(13);
    reportFont.setFixedPitch(true);
    reportFont.setStyleHint(QFont::TypeWriter);
    for (QWidget *control : {static_cast<QWidget *>(form.meReportData),
                             static_cast<QWidget *>(form.laMemoColHeadings),
                             static_cast<QWidget *>(form.laBM_def)})
        control->setFont(reportFont);
    form.meReportData->setPlainText(
        QStringLiteral("   0    1000000      20000       200\n \nVersion: 30 Jan 16\nWelcome to zelk4"));
    new QuitAfterActivation(&window);
    window.show();
    return application.exec();
}
