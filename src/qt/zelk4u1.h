#ifndef ZELK4U1_H
#define ZELK4U1_H

#include "foodchain.h"

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <memory>
#include <string>

namespace Ui {
class Tzelk4f1;
}

// The main window: the food-chain model's report log and the buttons that drive it.
class Tzelk4f1 : public QWidget
{
    Q_OBJECT

public:
    explicit Tzelk4f1(QWidget *parent = nullptr);
    ~Tzelk4f1() override;

    // Report log
    void AddToTopOfMemo(const QString &sLineToAddL);
    void InitOnce();

    // Simulation, each with its row at the top of the log
    void InitToRestartSim();
    void DoYear();
    void ReportBiomasses();

public slots:
    void FormCreate();
    void FormActivate();
    void buDoYearClick();
    void buRestartSimClick();
    void buQuitClick();
    void buCopyURLClick();
    void laClickToCopyClick();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fitControlsToTheirTexts();
    void activateFormOnce();
    // Has a screen reader speak the text after what it is saying, the focus
    // and the log's caret left where they are.
    void speakPolitely(const std::string &text);

    std::unique_ptr<Ui::Tzelk4f1> ui;
    TFoodChain model;

    // A form is activated when it becomes the program's active form, not each time
    // the desktop hands the focus back to the program; with one form, that is once.
    // A desktop may also show it without ever activating it: then it is activated
    // once it is on the screen.
    bool formActivated = false;

    // The form's own size and the anchored controls' places in it, from which
    // resizing re-places them.
    QSize designedSize;
    QSize designedMemoSize;
    QPoint designedQuit;
    QPoint designedDoYear;
    QPoint designedRestartSim;

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    // What a screen reader is to speak, as a notice of its own: never shown.
    QWidget *spokenNotice = nullptr;
#endif
};

// The program's main window, while it exists.
extern QPointer<Tzelk4f1> zelk4f1;

#endif // ZELK4U1_H
