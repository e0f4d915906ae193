// The import run's numbered steps: which of the four placement forms the run
// takes, and for each form the line number of every step the forms share (the
// numbers the error box names). Steps that belong to one form alone keep their
// numbers in that form's code.
#pragma once

#include <array>

namespace engine {

enum class Mode { OneSheetPaste, OneSheetFormulas, SeparatePaste, SeparateFormulas };

// Every sheet of every file onto a sheet of its own.
inline bool IsSeparate(Mode mode) {
    return mode == Mode::SeparatePaste || mode == Mode::SeparateFormulas;
}

// The steps below are numbered lines by form; 0 where a form has no such step.

// Leaving a full destination sheet for the next one, or a new one after it.
struct NextSheetLines {
    int test, selectA1, selectNext, add;
};

// Adding a sheet after the last one in the separate-sheet forms.
struct AddSheetLines {
    int alertsOff, styles, add;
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
    AddSheetLines addSheet;    // separate forms
    NamingLines naming;        // separate forms
};

const FormLines& LinesOf(Mode mode);

// The steps before a form is chosen and after the last file, the same in every
// form.
namespace run_line {
inline constexpr int kPointer = 102;         // the busy pointer
inline constexpr int kWarnIfOpen = 104;      // a host already open: the user may stop
inline constexpr int kAnyItems = 110;        // any file listed
inline constexpr int kOneSheet = 112;        // one sheet or separate sheets
inline constexpr int kOneSheetPaste = 114;   // one sheet: copy and paste or formulas
inline constexpr int kSeparatePaste = 328;   // separate sheets: the same
inline constexpr int kPointerDefault = 564;  // the end: the pointer back,
inline constexpr int kProgressReset = 566;   // the progress at 0,
inline constexpr int kRunEnded = 568;        // the progress display idle,
inline constexpr int kDone = 574;            // the closing box
inline constexpr int kNoFiles = 576;         // the box for an empty list
}  // namespace run_line

}  // namespace engine
