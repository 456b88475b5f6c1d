// What a press of "Go forward one year" costs as the log grows, beside a bare
// multi-line EDIT doing the same insertion; how long the program takes to
// start, beside a window that shows only its memo and beside its own form
// with no model; and the exe's size. One
// run, one table. Under Wine the figures speak of Wine (which draws through X) more
// than of Windows.
//
//     bench_zelk4.exe        runs it all and prints the table

#include "floorwindow.h"
#include "zelk4u1.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int logLengths[] = {100, 1000, 10000};
const int rounds = 10;         // of program's steps and the floor's, taking turns
const int stepsPerRound = 20;
const int startupRuns = 9;

void dispatchPending()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// A step as a user sees it: the work, then the window's messages and its
// repaint, drawn before the next step begins.
template<typename Step>
double timedStep(HWND window, Step step)
{
    const auto start = Clock::now();
    step();
    dispatchPending();
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The floor for a step: a 36-character row put at the top of the bare memo
// the way the program does it (caret to the top, one replacement).
class TFloor
{
public:
    explicit TFloor(HINSTANCE instance)
        // Beside the program's window, not over it, so that both are drawn.
        : floor(CreateFloorWindow(instance, DefWindowProcW, 620, L""))
    {
        ShowWindow(floor.window, SW_SHOWNOACTIVATE);
        // As many lines as the program's start-up log.
        for (int line = 0; line < 4; ++line)
            Step();
    }
    ~TFloor()
    {
        DestroyWindow(floor.window);
        DeleteObject(floor.font);
    }
    TFloor(const TFloor &) = delete;
    TFloor &operator=(const TFloor &) = delete;

    void Step()
    {
        wchar_t row[40];
        ++rows;
        std::swprintf(row, 40, L"%4u%11u%11u%10u\r\n", rows % 65536u, 1000000u - rows,
                      20000u + rows, rows);
        SendMessageW(floor.memo, EM_SETSEL, 0, 0);
        SendMessageW(floor.memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(row));
    }

    HWND Handle() const { return floor.window; }

private:
    TFloorWindow floor;
    unsigned rows = 0;
};

// The program's window, started as the program starts it, its start-up log
// written.
void startProgram(Tzelk4f1 &program)
{
    zelk4f1 = &program;
    ShowWindow(program.Handle(), SW_SHOWNORMAL);
    SetForegroundWindow(program.Handle());
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    HWND memo = GetDlgItem(program.Handle(), static_cast<int>(ControlId::meReportData));
    while (SendMessageW(memo, EM_GETLINECOUNT, 0, 0) < 4) {
        if (Clock::now() > deadline) {
            std::fputs("the program's start-up log was not written\n", stderr);
            std::exit(1);
        }
        dispatchPending();
        Sleep(1);
    }
}

struct TReady {
    DWORD process;
    HWND window = nullptr;
};

// A process is started when its window is shown with text in its memo.
BOOL CALLBACK findShownLog(HWND window, LPARAM wanted)
{
    auto &ready = *reinterpret_cast<TReady *>(wanted);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != ready.process || !IsWindowVisible(window))
        return TRUE;
    HWND memo = FindWindowExW(window, nullptr, L"Edit", nullptr);
    DWORD_PTR length = 0;
    if (memo && SendMessageTimeoutW(memo, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &length) &&
        length > 0) {
        ready.window = window;
        return FALSE;
    }
    return TRUE;
}

// Milliseconds from starting the program until its window shows its log, its
// first frame drawn: the window is told to paint what it has not painted yet,
// and does so before it answers. (A sent message comes before a paint: the
// log's being there says nothing of the frame.)
double startupMs(const std::filesystem::path &program)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    const auto start = Clock::now();
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &started)) {
        std::fprintf(stderr, "cannot start %ls\n", program.c_str());
        std::exit(1);
    }
    TReady ready{started.dwProcessId};
    while (!ready.window) {
        if (Clock::now() - start > std::chrono::seconds(60)) {
            std::fprintf(stderr, "%ls did not show its window\n", program.c_str());
            std::exit(1);
        }
        EnumWindows(findShownLog, reinterpret_cast<LPARAM>(&ready));
        if (!ready.window)
            Sleep(1);
    }
    RedrawWindow(ready.window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    PostMessageW(ready.window, WM_CLOSE, 0, 0);
    WaitForSingleObject(started.hProcess, 20000);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return ms;
}

// The median start-up of each program; they take turns, so that the machine's
// moods fall on all alike.
std::vector<double> medianStartupMs(const std::vector<std::filesystem::path> &programs)
{
    std::vector<std::vector<double>> runs(programs.size());
    for (int run = 0; run < startupRuns; ++run) {
        for (size_t which = 0; which < programs.size(); ++which)
            runs[which].push_back(startupMs(programs[which]));
    }
    std::vector<double> medians;
    for (const std::vector<double> &times : runs)
        medians.push_back(median(times));
    return medians;
}

std::filesystem::path beside(const char *relative)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return (std::filesystem::path(self).parent_path() / relative).lexically_normal();
}

void printRow(const char *what, double program, double floor)
{
    std::printf("    %-32s %10.2f %10.2f %8.2f\n", what, program, floor, program / floor);
}

} // namespace

int main()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const auto programExe = beside(ZELK4_EXE);
    const auto floorExe = beside(STARTUP_FLOOR_EXE);
    const auto formExe = beside(STARTUP_FORM_EXE);

    std::printf("                                        program      floor    ratio   target\n");
    // Twice, each time from a fresh window and floor: a figure that holds
    // only once is luck.
    for (const char *pass : {"", ", again"}) {
        Tzelk4f1 program(instance);
        startProgram(program);
        TFloor floor(instance);
        int lines = 4;
        for (const int length : logLengths) {
            for (; lines < length; ++lines) {
                program.DoYear();
                floor.Step();
            }
            dispatchPending();
            std::vector<double> programTimes, floorTimes;
            // Taking turns, and first in turn, so that the machine's moods and
            // the order fall on both alike.
            for (int round = 0; round < rounds; ++round) {
                for (int turn = 0; turn < 2; ++turn) {
                    if ((round + turn) % 2 == 0) {
                        for (int step = 0; step < stepsPerRound; ++step)
                            programTimes.push_back(
                                timedStep(program.Handle(), [&] { program.buDoYearClick(); }));
                    } else {
                        for (int step = 0; step < stepsPerRound; ++step)
                            floorTimes.push_back(timedStep(floor.Handle(), [&] { floor.Step(); }));
                    }
                }
            }
            lines += rounds * stepsPerRound;
            const std::string what = "step from " + std::to_string(length) + " lines" + pass + " (us)";
            std::printf("    %-32s %10.2f %10.2f %8.2f   program/floor <= 1.2\n", what.c_str(),
                        median(programTimes), median(floorTimes),
                        median(programTimes) / median(floorTimes));
        }
        zelk4f1 = nullptr;
    }
    dispatchPending();

    // Against an empty window, Windows' least; against the same form with no
    // model behind it, the fair floor.
    const std::vector<double> startup = medianStartupMs({programExe, floorExe, formExe});
    printRow("start-up, median of 9 (ms)", startup[0], startup[1]);
    std::printf("    %-32s %10.2f %10.2f %8.2f   program/form <= 1.1\n", "start-up against the form (ms)",
                startup[0], startup[2], startup[0] / startup[2]);
    std::printf("    %-32s %10.1f\n", "zelk4.exe's size (KiB)",
                double(std::filesystem::file_size(programExe)) / 1024.0);
    return 0;
}
