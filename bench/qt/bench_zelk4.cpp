// What a press of "Go forward one year" costs as the log grows, what a row of
// the log costs in memory, and how long the program takes to start; each
// beside what the toolkit itself costs for the same work, and their ratio.
//
//     bench_zelk4            runs it all and prints the table
//     bench_zelk4 --memory program|floor ROWS
//                            (internal) prints the bytes per row of one log

#include "residentmemory.h"
#include "zelk4u1.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTextCursor>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const int logLengths[] = {100, 10000, 100000};
const int stepsTimed = 2000;
const int startupRuns = 9;

// The program's own window, its log grown to the given number of lines.
class ProgramLog
{
public:
    explicit ProgramLog(int lines)
    {
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window)) // which writes the four start-up lines
            qFatal("the window was not activated");
        for (int i = 4; i < lines; ++i)
            window.DoYear();
        QCoreApplication::processEvents();
    }
    void step() { window.DoYear(); }

private:
    Tzelk4f1 window;
};

// A bare memo of the same size and font, a 36-character line put at its top
// the quickest way the toolkit offers.
class FloorLog
{
public:
    explicit FloorLog(int lines)
    {
        Tzelk4f1 program;
        memo.setFont(program.findChild<QPlainTextEdit *>("meReportData")->font());
        memo.resize(553, 149);
        memo.show();
        if (!QTest::qWaitForWindowExposed(&memo))
            qFatal("the memo was not shown");
        for (int i = 0; i < lines; ++i)
            step();
        QCoreApplication::processEvents();
    }
    void step()
    {
        QTextCursor cursor(memo.document());
        cursor.beginEditBlock();
        cursor.insertText(line);
        cursor.insertBlock();
        cursor.endEditBlock();
    }

private:
    QPlainTextEdit memo;
    const QString line = QStringLiteral("   1     999600      19970       199");
};

template <typename Log> void stepThenRepaint(benchmark::State &state)
{
    Log log(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        log.step();
        QCoreApplication::processEvents();
    }
}

template <typename Log> double bytesPerRow(int rows)
{
    Log log(4);
    const auto before = residentBytes();
    for (int i = 0; i < rows; ++i) {
        log.step();
        QCoreApplication::processEvents();
    }
    return double(residentBytes() - before) / rows;
}

// Each log in a fresh process of its own, so that one's freed memory does not
// become the other's.
double measuredBytesPerRow(const char *self, const char *which, int rows)
{
    QProcess child;
    child.start(QString::fromLocal8Bit(self), {"--memory", which, QString::number(rows)});
    child.waitForFinished(-1);
    return child.readAllStandardOutput().trimmed().toDouble();
}

// The median start-up of each program, in milliseconds; they take turns, so
// that the machine's moods fall on all alike.
std::vector<double> medianMilliseconds(const std::vector<const char *> &programs)
{
    std::vector<std::vector<double>> runs(programs.size());
    for (int i = 0; i < startupRuns; ++i) {
        for (size_t which = 0; which < programs.size(); ++which) {
            QProcess process;
            const auto start = std::chrono::steady_clock::now();
            process.start(QString::fromLocal8Bit(programs[which]), QStringList());
            process.waitForFinished(-1);
            runs[which].push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::vector<double> medians;
    for (std::vector<double> &times : runs) {
        std::sort(times.begin(), times.end());
        medians.push_back(times[times.size() / 2]);
    }
    return medians;
}

// Keeps the median of each benchmark's repetitions, in microseconds.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> median;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.aggregate_name == "median")
                median[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void printRow(const char *what, double program, double floor, const char *target)
{
    std::printf("%-34s %12.2f %12.2f %8.2f   %s\n", what, program, floor, program / floor, target);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    if (argc == 4 && std::strcmp(argv[1], "--memory") == 0) {
        const int rows = std::atoi(argv[3]);
        std::printf("%f\n", std::strcmp(argv[2], "program") == 0 ? bytesPerRow<ProgramLog>(rows)
                                                                 : bytesPerRow<FloorLog>(rows));
        return 0;
    }

    for (int lines : logLengths) {
        for (const auto &[name, function] : {std::pair{"program", &stepThenRepaint<ProgramLog>},
                                             std::pair{"floor", &stepThenRepaint<FloorLog>}}) {
            benchmark::RegisterBenchmark((std::string("step/") + name).c_str(), function)
                ->Arg(lines)
                ->Iterations(stepsTimed)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto step = [&](const char *name, int lines) {
        return reporter.median[std::string("step/") + name + "/" + std::to_string(lines) + "/iterations:"
                               + std::to_string(stepsTimed) + "/repeats:5"];
    };

    std::printf("\n%-34s %12s %12s %8s   %s\n", "", "program", "floor", "ratio", "target");
    for (int lines : logLengths) {
        const std::string what = "step at " + std::to_string(lines) + " lines (us)";
        printRow(what.c_str(), step("program", lines), step("floor", lines),
                 "program/floor <= 1.2");
    }
    printRow("step at 100000 / step at 100", step("program", 100000) / step("program", 100),
             step("floor", 100000) / step("floor", 100), "program's <= 1.3");
    for (int rows : {10000, 100000}) {
        const std::string what = "memory per row, " + std::to_string(rows) + " rows (B)";
        printRow(what.c_str(), measuredBytesPerRow(argv[0], "program", rows),
                 measuredBytesPerRow(argv[0], "floor", rows),
                 rows == 100000 ? "program/floor <= 1.1" : "");
    }
    // Against an empty window, the toolkit's least; against the same form with
    // no model behind it, the fair floor.
    const std::vector<double> startup = medianMilliseconds({STARTUP_ZELK4, STARTUP_FLOOR, STARTUP_FORM});
    const std::string what = "start-up, median of " + std::to_string(startupRuns) + " (ms)";
    printRow(what.c_str(), startup[0], startup[1], "against an empty window");
    printRow("start-up against the form (ms)", startup[0], startup[2], "program/form <= 1.1");
    return 0;
}
