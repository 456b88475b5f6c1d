/*
 * Drives the shown window with clicks, posted key events and pasted text, then compares the whole
 * memo with what the model predicts. Before each test and each data row, init() puts a new window
 * in the shared member and checks its start-up log, so the tests count lines from startUpLog. The
 * memo grows at the top, so a later row has a lower index. Figures and row() rebuild the expected
 * rows independently of the program.
 */
#include "memolines.h"
#include "zelk4u1.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// The year's arithmetic as the model's description states it, to check the
// program's rows against.
struct Figures
{
    std::uint64_t grass = 1000000;
    std::uint64_t rabbits = 20000;
    std::uint64_t foxes = 200;

    // All three results come from the old figures, because the new ones are built before anything
    // is assigned. Integer division drops fractions: from 1000000, 20000 and 200 the losses are
    // 400 and 30, and 199600 / 1000 leaves 199 foxes, giving 999600, 19970 and 199.
    Figures next() const
    {
        // The figures are unsigned, so a loss larger than the figure would wrap round to a huge
        // number; this stops at 0 instead.
        const auto less = [](std::uint64_t figure, std::uint64_t loss) {
            return figure > loss ? figure - loss : 0;
        };
        return {less(grass, 2 * rabbits / 100), less(rabbits, 15 * foxes / 100), 998 * foxes / 1000};
    }
};

// The widths are minimums and pad on the left: 4 + 11 + 11 + 10 gives 36 characters, but a
// five-digit year widens the row to 37.
QString row(int year, const Figures &f)
{
    return QStringLiteral("%1%2%3%4").arg(year, 4).arg(f.grass, 11).arg(f.rabbits, 11).arg(f.foxes, 10);
}

// Newest line first, as the memo shows it: the starting row was added last.
const QStringList startUpLog = {"   0    1000000      20000       200", " ",
                                "Version: 30 Jan 16", "Welcome to zelk4"};

} // namespace

class tst_Reliability : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void longRunFollowsModel();
    void userTextSurvivesRows_data();
    void userTextSurvivesRows();
    void restartAfterThousandsKeepsLog();
    void heldKeyGivesOneRowPerPress_data();
    void heldKeyGivesOneRowPerPress();
    void pressQueuedBeforeQuit();

private:
    std::unique_ptr<Tzelk4f1> window;
    QPushButton *button(const char *name) const { return window->findChild<QPushButton *>(name); }
};

void tst_Reliability::init()
{
    // The new window is built before the previous one is destroyed by the assignment.
    window = std::make_unique<Tzelk4f1>();
    window->show();
    window->activateWindow();
    // Focus and key presses in the tests need an active window; a failure here skips the test
    // function.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QCOMPARE(memoLines(*window), startUpLog);
}

void tst_Reliability::longRunFollowsModel()
{
#ifdef __SANITIZE_ADDRESS__
    const int steps = 70000; // still past the largest year
#else
    const int steps = 100000;
#endif
    for (int step = 1; step <= steps; ++step) {
        button("buDoYear")->click();
        if (step % 64 == 0)
            QCoreApplication::processEvents();
    }

    const QStringList lines = memoLines(*window);
    QCOMPARE(lines.size(), steps + startUpLog.size());
    Figures figures;
    for (int step = 1; step <= steps; ++step) {
        figures = figures.next();
        // The year shown stops at 65535 while the figures go on changing, so step 70000 still
        // expects year 65535 but with that step's own figures.
        const int year = std::min(step, int(std::numeric_limits<std::uint16_t>::max()));
        // Step 1 lies deepest, at index steps - 1, and the last step is at index 0.
        const QString &actual = lines.at(steps - step);
        if (actual != row(year, figures))
            QFAIL(qPrintable(QStringLiteral("step %1: %2, not %3").arg(step).arg(actual, row(year, figures))));
    }
    // Shows that the run was long enough to reach the floor at zero in Figures::next().
    QCOMPARE(figures.grass, 0u);
    QCOMPARE(lines.first().left(5), "65535");
    QCOMPARE(lines.mid(steps), startUpLog);
}

void tst_Reliability::userTextSurvivesRows_data()
{
    QTest::addColumn<QString>("pasted");

    QString megabyte;
    // Each line carries the size reached so far, so no two are alike and a lost or swapped line
    // would show.
    while (megabyte.size() < 1024 * 1024)
        megabyte += QStringLiteral("line %1 of the pasted megabyte\n").arg(megabyte.size());
    // Without the last newline, split('\n') yields no extra empty line at the end.
    megabyte.chop(1);
    QTest::newRow("megabyte") << megabyte;
    QTest::newRow("non-ASCII") << QStringLiteral("Füchse fressen Kaninchen — 狐は兎を食べる 🦊🐇");
    QTest::newRow("tabs") << "year\tgrass\trabbits\n\tindented\t\tfields\t";
    QTest::newRow("blank lines") << "\n\n \n";
}

void tst_Reliability::userTextSurvivesRows()
{
    QFETCH(QString, pasted);

    QPlainTextEdit *memo = reportMemo(*window);
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    // Opens a new line, so that the paste does not join the last start-up line.
    QTest::keyClick(memo, Qt::Key_Return);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    const QStringList before = memoLines(*window);
    QCOMPARE(before, startUpLog + pasted.split('\n'));

    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(button("buDoYear"), Qt::LeftButton);
    QTest::mouseClick(button("buRestartSim"), Qt::LeftButton);
    QTest::mouseClick(button("buDoYear"), Qt::LeftButton);

    const QStringList after = memoLines(*window);
    // Three years, six lines from the restart and one year after it: ten new lines, so the old
    // text must begin at index 10.
    QCOMPARE(after.size(), before.size() + 3 + 6 + 1);
    QCOMPARE(after.mid(10), before);
    // Year 1 and not 4, since the restart set the count back.
    QCOMPARE(after.first().left(4), "   1");
}

void tst_Reliability::restartAfterThousandsKeepsLog()
{
    for (int i = 0; i < 5000; ++i)
        window->DoYear();
    const QStringList before = memoLines(*window);

    QTest::mouseClick(button("buRestartSim"), Qt::LeftButton);

    const QStringList after = memoLines(*window);
    QCOMPARE(after.mid(0, 6), QStringList({startUpLog.first(), startUpLog.first(), " ",
                                            "Simulation restarted...", " ", " "}));
    QCOMPARE(after.mid(6), before);
}

void tst_Reliability::heldKeyGivesOneRowPerPress_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("rowsPerHold");

    // Must equal the number of presses posted in heldKeyGivesOneRowPerPress(), which has its own
    // constant.
    const int presses = 3000;
    QTest::newRow("Return: every repeat presses") << int(Qt::Key_Return) << presses;
    // A button takes Space as a press and release: repeats do not click it.
    QTest::newRow("Space: one press, however long") << int(Qt::Key_Space) << 1;
}

void tst_Reliability::heldKeyGivesOneRowPerPress()
{
    QFETCH(int, key);
    QFETCH(int, rowsPerHold);

    const int presses = 3000;
    QPushButton *doYear = button("buDoYear");
    doYear->setFocus();
    // As the desktop sends a held key: one press, then repeats, all queued at once.
    for (int i = 0; i < presses; ++i)
        QCoreApplication::postEvent(doYear, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier,
                                                          QString(), i > 0));
    // One release ends the hold; for Space this is what completes the click. The event queue owns
    // and deletes the posted events.
    QCoreApplication::postEvent(doYear, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
    QCoreApplication::processEvents();

    const QStringList lines = memoLines(*window);
    QCOMPARE(lines.size(), startUpLog.size() + rowsPerHold);
    Figures figures;
    for (int year = 1; year <= rowsPerHold; ++year) {
        figures = figures.next();
        QCOMPARE(lines.at(rowsPerHold - year), row(year, figures));
    }
}

void tst_Reliability::pressQueuedBeforeQuit()
{
    QPushButton *doYear = button("buDoYear");
    QPushButton *quit = button("buQuit");
    QCoreApplication::postEvent(doYear, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    QCoreApplication::postEvent(quit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    QCoreApplication::postEvent(doYear, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    // Events of equal priority are delivered in posting order, so Quit is handled between the two
    // year presses.
    QCoreApplication::processEvents();

    QVERIFY(!window->isVisible());
    // The press queued before Quit was handled; the one after it, by a closed window, too.
    QCOMPARE(memoLines(*window).size(), startUpLog.size() + 2);
    // Nothing is compared after this: the test only has to get through destroying the closed
    // window and running what is still queued. The next init() fills the pointer again.
    window.reset();
    QCoreApplication::processEvents();
}

QTEST_MAIN(tst_Reliability)
#include "tst_reliability.moc"
