#include "memolines.h"
#include "zelk4u1.h"

#include <QTest>

class tst_Simulation : public QObject
{
    Q_OBJECT

private slots:
    void restartWritesStartingRow();
    void yearlyStep_data();
    void yearlyStep();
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
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.first(), "   0    1000000      20000       200");
    QCOMPARE(lines.first().size(), 36);
}

void tst_Simulation::yearlyStep_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("expected");

    QTest::newRow("1") << 1 << row(1, 999600, 19970, 199);
    QTest::newRow("2") << 2 << row(2, 999201, 19941, 198);
    QTest::newRow("3") << 3 << row(3, 998803, 19912, 197);
    QTest::newRow("4") << 4 << row(4, 998405, 19883, 196);
    QTest::newRow("5") << 5 << row(5, 998008, 19854, 195);
    QTest::newRow("last fox") << 199 << row(199, 928249, 17080, 1);
    QTest::newRow("foxes gone") << 200 << row(200, 927908, 17080, 0);
    QTest::newRow("rabbits hold") << 201 << row(201, 927567, 17080, 0);
    // Grass falls by 341 a year until it is eaten up; it stops at nothing.
    QTest::newRow("last grass") << 2921 << row(2921, 47, 17080, 0);
    QTest::newRow("grass eaten up") << 2922 << row(2922, 0, 17080, 0);
    QTest::newRow("no grass stays none") << 2923 << row(2923, 0, 17080, 0);
}

void tst_Simulation::yearlyStep()
{
    QFETCH(int, steps);
    QFETCH(QString, expected);

    Tzelk4f1 window;
    window.InitOnce();
    window.InitToRestartSim();
    for (int i = 1; i < steps; ++i)
        window.DoYear();
    const QString previous = memoLines(window).first();
    window.DoYear();

    const QStringList lines = memoLines(window);
    QCOMPARE(lines.size(), 4 + steps);
    QCOMPARE(lines.at(0), expected);
    QCOMPARE(lines.at(1), previous);
    QCOMPARE(lines.last(), "Welcome to zelk4");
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

    QCOMPARE(memoLines(window).first(), row(1, 999600, 19970, 199));
}

QTEST_MAIN(tst_Simulation)
#include "tst_simulation.moc"
