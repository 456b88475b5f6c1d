#ifndef ZELK4U1_H
#define ZELK4U1_H

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace Ui {
class Tzelk4f1;
}

// The main window, which also carries the food-chain model and its report log.
class Tzelk4f1 : public QWidget
{
    Q_OBJECT

public:
    explicit Tzelk4f1(QWidget *parent = nullptr);
    ~Tzelk4f1() override;

    // Report log
    QString sLeftPadded(std::uint32_t lwToRender, std::uint8_t bHowMany) const;
    void AddToTopOfMemo(const QString &sLineToAddL);
    void InitOnce();

    // Simulation
    void InitToRestartSim();
    void DoYear();
    void EstablishInitialRates();
    void MakeNoteOfPreviousBiomasses();
    void GrassAdd();
    void GrassReduce();
    void RabbitsAdd();
    void RabbitsReduce();
    void FoxesAdd();
    void FoxesReduce();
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

private:
    void fitControlsToTheirTexts();

    std::unique_ptr<Ui::Tzelk4f1> ui;

    std::uint32_t lwBM_Grass = 0;
    std::uint32_t lwBM_Rabbit = 0;
    std::uint32_t lwBM_Fox = 0;
    std::uint32_t lwBM_GrassPrev = 0;
    std::uint32_t lwBM_RabbitPrev = 0;
    std::uint32_t lwBM_FoxPrev = 0;
    std::uint16_t wYr = 0;
    std::uint16_t wGrassAd = 0;
    std::uint16_t wGrassRd = 0;
    std::uint16_t wRabbitAd = 0;
    std::uint16_t wRabbitRd = 0;
    std::uint16_t wFoxAd = 0;
    std::uint16_t wFoxRd = 0;

    // A form is activated when it becomes the program's active form, not each time
    // the desktop hands the focus back to the program; with one form, that is once.
    bool formActivated = false;

    // The form's own size and the anchored controls' places in it, from which
    // resizing re-places them.
    QSize designedSize;
    QSize designedMemoSize;
    QPoint designedQuit;
    QPoint designedDoYear;
    QPoint designedRestartSim;
};

// The program's main window, while it exists.
extern QPointer<Tzelk4f1> zelk4f1;

#endif // ZELK4U1_H
