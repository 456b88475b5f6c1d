/*
 * Checks how the report memo takes program lines: their order and exact text, where the cursor and
 * the view end up, and what undo can reach. Each test builds its own window and fills the log
 * through AddToTopOfMemo() or InitOnce(). The view tests also show the window and process events,
 * since scroll positions depend on a finished layout.
 */
#include "memolines.h"
#include "zelk4u1.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

class tst_ReportLog : public QObject
{
    Q_OBJECT

private slots:
    void addToTopOfMemoPutsNewestFirst();
    void addToTopOfMemoKeepsLinesWhole();
    void initOnceLeavesGreetingAndHeading_data();
    void initOnceLeavesGreetingAndHeading();
    void cursorLandsOnLineBelowNewOne();
    void viewAtTopShowsNewLine();
    void viewScrolledAwayStaysOnItsLines();
    void programLinesAreNotUndoable();
};

void tst_ReportLog::addToTopOfMemoPutsNewestFirst()
{
    Tzelk4f1 window;
    reportMemo(window)->clear();
    // A cleared memo has to count as no lines at all, not as one empty line.
    QCOMPARE(memoLines(window), QStringList());

    window.AddToTopOfMemo("A");
    QCOMPARE(memoLines(window), QStringList({"A"}));
    window.AddToTopOfMemo("B");
    window.AddToTopOfMemo("C");
    QCOMPARE(memoLines(window), QStringList({"C", "B", "A"}));
}

void tst_ReportLog::addToTopOfMemoKeepsLinesWhole()
{
    Tzelk4f1 window;
    reportMemo(window)->clear();
    // At 502 characters this may wrap on screen but must stay one line of the log, with its
    // trailing spaces.
    const QString longLine = QString(500, QLatin1Char('x')) + "  ";
    const QStringList lines = {"  padded  ", " ", longLine};
    for (const QString &line : lines)
        window.AddToTopOfMemo(line);
    QCOMPARE(memoLines(window), QStringList({longLine, " ", "  padded  "}));
}

void tst_ReportLog::initOnceLeavesGreetingAndHeading_data()
{
    QTest::addColumn<int>("linesBefore");
    QTest::newRow("empty log") << 0;
    // A negative count leaves the memo as the constructor filled it, while 0 clears it and adds
    // nothing.
    QTest::newRow("form's own text") << -1;
    QTest::newRow("one line") << 1;
    QTest::newRow("many lines") << 1000;
}

void tst_ReportLog::initOnceLeavesGreetingAndHeading()
{
    QFETCH(int, linesBefore);

    Tzelk4f1 window;
    if (linesBefore >= 0) {
        reportMemo(window)->clear();
        for (int i = 0; i < linesBefore; ++i)
            window.AddToTopOfMemo(QString::number(i));
    }

    window.InitOnce();

    // InitOnce() replaces whatever the log held, so every data row ends with the same three lines.
    QCOMPARE(memoLines(window), QStringList({" ", "Version: 30 Jan 16", "Welcome to zelk4"}));
    const auto *heading = window.findChild<QLabel *>("laMemoColHeadings");
    QCOMPARE(heading->text(), " Year   Grass BM   Rabbit BM   Fox BM");
    QCOMPARE(heading->text().size(), 37);
    // A label narrower than its size hint would cut off the end of the heading.
    QVERIFY(heading->width() >= heading->sizeHint().width());
}

void tst_ReportLog::cursorLandsOnLineBelowNewOne()
{
    Tzelk4f1 window;
    window.InitOnce();
    QTextCursor elsewhere = reportMemo(window)->textCursor();
    // Starts the cursor far from the top, so that its final place must come from AddToTopOfMemo().
    elsewhere.movePosition(QTextCursor::End);
    reportMemo(window)->setTextCursor(elsewhere);

    window.AddToTopOfMemo("newest");

    const QTextCursor cursor = reportMemo(window)->textCursor();
    // Blocks count from 0, so block 1 is the line just below the new one.
    QCOMPARE(cursor.blockNumber(), 1);
    QCOMPARE(cursor.positionInBlock(), 0);
    QVERIFY(!cursor.hasSelection());
}

void tst_ReportLog::viewAtTopShowsNewLine()
{
    Tzelk4f1 window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 200; ++i)
        window.AddToTopOfMemo(QString::number(i));
    QCoreApplication::processEvents();

    QPlainTextEdit *memo = reportMemo(window);
    QCOMPARE(memo->verticalScrollBar()->value(), 0);
    // The point lies just inside the top left corner, so it finds the first visible line; 199 was
    // added last.
    QCOMPARE(memo->cursorForPosition(QPoint(5, 5)).block().text(), "199");
}

void tst_ReportLog::viewScrolledAwayStaysOnItsLines()
{
    Tzelk4f1 window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPlainTextEdit *memo = reportMemo(window);
    memo->clear();
    for (int i = 0; i < 200; ++i)
        window.AddToTopOfMemo(QString::number(i));
    QCoreApplication::processEvents();
    // QPlainTextEdit scrolls by lines, not pixels: with 199 at the top of the log, value 50 brings
    // 149 to the top of the view.
    memo->verticalScrollBar()->setValue(50);
    QCoreApplication::processEvents();
    const QString lineInView = memo->cursorForPosition(QPoint(5, 5)).block().text();

    for (int i = 0; i < 10; ++i)
        window.AddToTopOfMemo("new " + QString::number(i));
    window.AddToTopOfMemo(QString(2000, QLatin1Char('w'))); // wraps over several lines
    QCoreApplication::processEvents();

    // Eleven lines were added above, and the wrapped one takes up several scroll steps, so moving
    // the scroll bar by one per added line would not keep this text in place.
    QCOMPARE(memo->cursorForPosition(QPoint(5, 5)).block().text(), lineInView);
}

void tst_ReportLog::programLinesAreNotUndoable()
{
    Tzelk4f1 window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPlainTextEdit *memo = reportMemo(window);
    window.InitOnce();
    for (int i = 0; i < 100; ++i)
        window.AddToTopOfMemo(QString::number(i));
    // Program lines must leave nothing on the undo stack, or Ctrl+Z would take away log rows.
    QCOMPARE(memo->document()->availableUndoSteps(), 0);

    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, "typed");
    QVERIFY(memo->document()->isUndoAvailable());
    // Typing in one run is merged into a single undo step, so one Ctrl+Z removes the whole word.
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);

    const QStringList lines = memoLines(window);
    // 100 numbered lines on top of the three from InitOnce().
    QCOMPARE(lines.size(), 103);
    QCOMPARE(lines.first(), "99");
    QCOMPARE(lines.last(), "Welcome to zelk4");
}

QTEST_MAIN(tst_ReportLog)
#include "tst_reportlog.moc"
