/*
 * Checks the simulation's rows against fixed figures by calling the window's methods directly,
 * without showing it. InitOnce() comes first because it replaces the log; InitToRestartSim() then
 * adds the starting row, and DoYear() puts each new year on top.
 */
#include "memolines.h"
#include "zelk4u1.h"

#include <QTest>

class tst_Simulation : public QObject
{
    Q_OBJECT

private slots:
    void restartWritesStartingRow();
    void yearsGoOnTopNewestFirst();
    void restartKeepsEarlierLogBelowNotice();
    void restartSetsYearBack();

private:
    static QString row(int year, quint32 grass, quint32 rabbits, quint32 foxes);
};

QString tst_Simulation::row(int year, quint32 grass, quint32 rabbits, quint32 foxes)
{
    return QStringLiteral("%1%2%3%4")
        .arg(year, 4)
        .arg(grass, 11)
        .arg(rabbits, 11)
        .arg(foxes, 10);
}

void tst_Simulation::restartWritesStartingRow()
{
    Tzelk4f1 window;
    window.InitOnce();
    window.InitToRestartSim();

    const QStringList lines = memoLines(window);
    // Three lines from InitOnce() and the starting row.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.first(), "   0    1000000      20000       200");
    QCOMPARE(lines.first().size(), 36);
}

void tst_Simulation::yearsGoOnTopNewestFirst()
{
    Tzelk4f1 window;
    window.InitOnce();
    window.InitToRestartSim();
    const QStringList startUp = memoLines(window);
    for (int i = 0; i < 3; ++i)
        window.DoYear();

    // Losses are rounded down: in year 2 grass loses 2 * 19970 / 100 = 399 and rabbits lose 15 *
    // 199 / 100 = 29, while foxes become 998 * 199 / 1000 = 198.
    const QStringList years = {row(3, 998803, 19912, 197), row(2, 999201, 19941, 198),
                               row(1, 999600, 19970, 199)};
    QCOMPARE(memoLines(window), years + startUp);
}

void tst_Simulation::restartKeepsEarlierLogBelowNotice()
{
    Tzelk4f1 window;
    window.InitOnce();
    window.InitToRestartSim();
    for (int i = 0; i < 3; ++i)
        window.DoYear();
    const QStringList before = memoLines(window);

    window.buRestartSimClick();

    const QString startRow = row(0, 1000000, 20000, 200);
    // Newest first, so the two blank lines were written first and the starting row, twice, last.
    const QStringList notice = {startRow, startRow, " ", "Simulation restarted...", " ", " "};
    QCOMPARE(memoLines(window), notice + before);
}

void tst_Simulation::restartSetsYearBack()
{
    Tzelk4f1 window;
    window.InitOnce();
    window.InitToRestartSim();
    window.DoYear();
    window.DoYear();
    window.buRestartSimClick();
    window.DoYear();

    // The figures must go back along with the year: carried on from year 2, this row would show
    // 998803, 19912 and 197.
    QCOMPARE(memoLines(window).first(), row(1, 999600, 19970, 199));
}

QTEST_MAIN(tst_Simulation)
#include "tst_simulation.moc"
