// The import run's numbered steps: which of the four placement forms the run
// takes, and for each form the line number of every step the forms share (the
// numbers the error box names). Steps that belong to one form alone keep their
// numbers in that form's code.
#pragma once

#include <array>

namespace engine {

enum class Mode { OneSheetPaste, OneSheetFormulas, SeparatePaste, SeparateFormulas };

// The steps below are numbered lines by form; 0 where a form has no such step.

// Leaving a full destination sheet for the next one, or a new one after it.
struct NextSheetLines {
    int test, selectA1, selectNext, add;
};

// Naming a new sheet after its source sheet in the separate-sheet forms.
struct NamingLines {
    int firstCount, test, nextCount, numberName, setName, selectA1, alertsOn;
};

struct FormLines {
    // The destination workbook.
    int create, version, addBook;
    std::array<int, 3> renameTempSheet;  // separate forms: Temp Sheet xx1 to xx3
    int resetRowCounter;                 // formula form onto one sheet
    // Every file.
    int loop, pointer, progress, path, progressText, yield, open, sourceBook;
    int resetNameCounter;  // separate forms
    int sheets, clear, alerts;
    int closeSource;  // separate forms
    int closeAll, quit, releaseBook, releaseHost, pointerAgain, next;
    // The end of the run.
    int selectA1;   // one-sheet forms
    int alertsOff;  // separate forms, up to selectFirst
    std::array<int, 3> deleteTempSheet;
    int alertsOn, selectFirst;
    int visible;
    NextSheetLines nextSheet;  // one-sheet forms
    NamingLines naming;        // separate forms
};

const FormLines& LinesOf(Mode mode);

}  // namespace engine
