#include "zelk4u1.h"

#include "texts.h"

#include <string>

// The page's side of the form (form.js): its controls, the clipboard, the
// browser's window. Every text goes over as a NUL-terminated ASCII string.
extern "C" {
void memoClear();
void memoInsertTop(const char *line);
void memoScrollToTop();
void headingSetText(const char *text);
void spokenSetText(const char *text);
void clipboardSetText(const char *text);
void formAskBeforeLeavingOnceChanged();
void formClose();
}

Tzelk4f1 zelk4f1;

void Tzelk4f1::AddToTopOfMemo(std::string_view sLineToAddL)
{
    memoInsertTop(std::string(sLineToAddL).c_str());
}

void Tzelk4f1::InitOnce()
{
    memoClear();
    AddToTopOfMemo(texts::welcome);
    AddToTopOfMemo(texts::version);
    AddToTopOfMemo(texts::blankLine);
    headingSetText(std::string(texts::columnHeadings).c_str());
}

void Tzelk4f1::InitToRestartSim()
{
    model.InitToRestartSim();
    ReportBiomasses();
}

void Tzelk4f1::DoYear()
{
    model.DoYear();
    ReportBiomasses();
}

void Tzelk4f1::ReportBiomasses()
{
    AddToTopOfMemo(model.sReportRow());
}

void Tzelk4f1::FormActivate()
{
    InitOnce();
    InitToRestartSim();
    formAskBeforeLeavingOnceChanged();
}

void Tzelk4f1::buDoYearClick()
{
    DoYear();
    spokenSetText(sSpokenAfterYear(model).c_str());
}

void Tzelk4f1::buRestartSimClick()
{
    AddToTopOfMemo(texts::blankLine);
    AddToTopOfMemo(texts::blankLine);
    AddToTopOfMemo(texts::restartNotice);
    AddToTopOfMemo(texts::blankLine);
    InitToRestartSim();
    ReportBiomasses();
    memoScrollToTop();
    spokenSetText(sSpokenAfterRestart(model).c_str());
}

void Tzelk4f1::buQuitClick()
{
    formClose();
}

void Tzelk4f1::buCopyURLClick()
{
    clipboardSetText(std::string(texts::tutorialAddress).c_str());
}

void Tzelk4f1::laClickToCopyClick()
{
    buCopyURLClick();
}
