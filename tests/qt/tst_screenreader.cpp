// What the window tells a screen reader as it runs, as the desktop's
// accessibility bridge is told it: what is to be spoken after a step, and
// the changes to the log's text. Qt hands these on only while a screen
// reader's bus is there (QAccessible::isActive()), which the offscreen
// platform never has: the test runs on X in a session of its own
// (in-x-session.py), on whose bus it starts the accessibility bus.

#include "memolines.h"
#include "zelk4u1.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace {

// One thing the window told: a text to be spoken, or text put into the log.
struct Told {
    bool spoken;
    QString text;
    bool polite;
};
QList<Told> told;

void record(QAccessibleEvent *event)
{
    switch (event->type()) {
    case QAccessible::TextInserted:
        told.append({false, static_cast<QAccessibleTextInsertEvent *>(event)->textInserted(), false});
        break;
    case QAccessible::TextUpdated:
        told.append({false, static_cast<QAccessibleTextUpdateEvent *>(event)->textInserted(), false});
        break;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    case QAccessible::Announcement: {
        const auto *announcement = static_cast<QAccessibleAnnouncementEvent *>(event);
        told.append({true, announcement->message(),
                     announcement->politeness() == QAccessible::AnnouncementPoliteness::Polite});
        break;
    }
#else
    case QAccessible::ObjectShow:
        // Orca speaks a notification as it is shown, after what it is saying.
        if (event->accessibleInterface()->role() == QAccessible::Notification)
            told.append({true, event->accessibleInterface()->text(QAccessible::Name), true});
        break;
#endif
    default:
        break;
    }
}

QStringList spoken()
{
    QStringList texts;
    for (const Told &each : told) {
        if (each.spoken)
            texts << each.text;
    }
    return texts;
}

bool allPolite()
{
    return std::all_of(told.cbegin(), told.cend(), [](const Told &each) { return !each.spoken || each.polite; });
}

// What the window put into the log since the record was cleared, in order.
QString inserted()
{
    QString texts;
    for (const Told &each : told) {
        if (!each.spoken)
            texts += each.text;
    }
    return texts;
}

// A window shown on a desktop that does not activate it, once it has
// written its start-up log: its buttons take keys all the same.
class ShownWindow
{
public:
    ShownWindow()
    {
        window.show();
        started = QTest::qWaitFor([this] { return memoLines(window).size() == 4; });
    }

    Tzelk4f1 window;
    bool started = false;
};

} // namespace

class tst_ScreenReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nothingSpokenAtStartUp();
    void spokenAfterEachStep_data();
    void spokenAfterEachStep();
    void logChangesHaveLineBreaks_data();
    void logChangesHaveLineBreaks();
};

void tst_ScreenReader::initTestCase()
{
    // Before the first window, which hands its events on to what it finds installed.
    QAccessible::installUpdateHandler(record);
    QVERIFY(QDBusConnection::sessionBus().interface()->startService(QStringLiteral("org.a11y.Bus")).isValid());
    QVERIFY(QTest::qWaitFor([] { return QAccessible::isActive(); }, 20000));
}

void tst_ScreenReader::nothingSpokenAtStartUp()
{
    told.clear();
    const ShownWindow shown;
    QVERIFY(shown.started);
    QCOMPARE(spoken(), QStringList());
}

void tst_ScreenReader::spokenAfterEachStep_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key"); // 0: a click
    QTest::addColumn<QString>("before"); // what is spoken before the log's newest row

    QTest::newRow("year, clicked") << "buDoYear" << 0 << "";
    QTest::newRow("year, Return") << "buDoYear" << int(Qt::Key_Return) << "";
    QTest::newRow("year, Space") << "buDoYear" << int(Qt::Key_Space) << "";
    QTest::newRow("restart, clicked") << "buRestartSim" << 0 << "Simulation restarted... ";
    QTest::newRow("restart, Return") << "buRestartSim" << int(Qt::Key_Return) << "Simulation restarted... ";
    QTest::newRow("restart, Space") << "buRestartSim" << int(Qt::Key_Space) << "Simulation restarted... ";
}

// After a step, the screen reader is to speak the log's newest row as the log
// shows it, once, after what it is saying; the caret stays below that row.
void tst_ScreenReader::spokenAfterEachStep()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(QString, before);

    ShownWindow shown;
    QVERIFY(shown.started);
    auto *button = shown.window.findChild<QPushButton *>(control);
    for (int year = 0; year < 2; ++year)
        shown.window.findChild<QPushButton *>("buDoYear")->click();
    told.clear();
    if (key)
        QTest::keyClick(button, Qt::Key(key));
    else
        QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(spoken(), QStringList{before + memoLines(shown.window).first()});
    QVERIFY(allPolite());
    QCOMPARE(reportMemo(shown.window)->textCursor().blockNumber(), 1);
}

void tst_ScreenReader::logChangesHaveLineBreaks_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("rowsAdded"); // 0: a line break typed at the end

    QTest::newRow("Return typed") << "type Return" << 0;
    QTest::newRow("a year") << "buDoYear" << 1;
    QTest::newRow("a restart") << "buRestartSim" << 6;
}

// The log's changes reach a screen reader with "\n" for each line break, as
// its text reads, not the text document's paragraph separator U+2029.
void tst_ScreenReader::logChangesHaveLineBreaks()
{
    QFETCH(QString, action);
    QFETCH(int, rowsAdded);

    ShownWindow shown;
    QVERIFY(shown.started);
    QPlainTextEdit *memo = reportMemo(shown.window);
    told.clear();
    if (action == "type Return") {
        memo->moveCursor(QTextCursor::End);
        QTest::keyClick(memo, Qt::Key_Return);
    } else {
        shown.window.findChild<QPushButton *>(action)->click();
    }

    // Each row goes in at the top, with the break after it.
    QString expected = rowsAdded ? QString() : QStringLiteral("\n");
    const QStringList lines = memoLines(shown.window);
    for (int row = rowsAdded - 1; row >= 0; --row)
        expected += lines[row] + '\n';
    QCOMPARE(inserted(), expected);
}

QTEST_MAIN(tst_ScreenReader)
#include "tst_screenreader.moc"
