#ifndef MEMOLINES_H
#define MEMOLINES_H

#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

// The report log as its list of lines; an empty memo holds none.
inline QPlainTextEdit *reportMemo(const QWidget &window)
{
    return window.findChild<QPlainTextEdit *>(QStringLiteral("meReportData"));
}

inline QStringList memoLines(const QWidget &window)
{
    const QString text = reportMemo(window)->toPlainText();
    return text.isEmpty() && reportMemo(window)->document()->blockCount() == 1
        ? QStringList()
        : text.split(QLatin1Char('\n'));
}

#endif // MEMOLINES_H
