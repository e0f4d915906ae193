// Cell entry: text typed into a cell becomes a number, Boolean, error, text or
// formula; a cell's content reads back as the text that would enter it again.
#pragma once

#include <optional>
#include <string>

#include "model.h"

namespace host::embedded {

// The formula a cell last gave out, with its cached result. The host does not
// recalculate, so writing that same formula text next gives the written cell
// this result: a formula copied cell by cell keeps its source's value, and the
// top-left cell of an array formula starts the same array formula there.
struct FormulaMemo {
    std::string text;   // as given out: "=" + R1C1, or "=" + A1 text
    model::Cell value;  // the cached result (strings in `str`)
    std::string str;
    int arrayRows = 0, arrayCols = 0;  // the array formula it starts, if any
    bool valid = false;
    // The cell read last, when it gave out a date-formatted number (a constant
    // or a formula's cached result): the text and its workbook's date system.
    // Written into a workbook of the other system, the date keeps its calendar
    // date.
    std::string datedText;
    bool dated1904 = false;
};

// The shortest text that reads back to the same number, in plain notation where
// a cell would show it so (1000000, 0.25), else as 1.5E+20.
std::string NumberText(double v);

// A number as typed into a cell ("+1.5", "2e3"); nullopt for anything else.
std::optional<double> ParseTypedNumber(const std::string& text);

// The cell's content as typed: its formula ("=" + R1C1 or A1 text as seen from
// (row, col)), or its constant (text that would read back as something else
// gets a leading apostrophe). Giving out a formula records it in `memo`, and
// every read records in `memo` whether it gave out a date.
std::string ReadEntry(const model::Workbook& wb, const model::Sheet& sheet, int row, int col,
                      bool r1c1, FormulaMemo& memo);

// Enters `text` into the cell as typed: "=..." is a formula (R1C1 when `r1c1`,
// else A1), "'..." text, then a number, TRUE / FALSE, an error literal, or text.
// Empty text clears the cell's content and keeps its format. A formula equal to
// the one `memo` holds takes its cached result and its array formula; the date
// `memo` holds moves into this workbook's date system.
void EnterText(model::Workbook& wb, model::Sheet& sheet, int row, int col, const std::string& text,
               bool r1c1, const FormulaMemo& memo);

// Value = Value: a formula is replaced by its cached result. False when the
// cell held no formula (nothing changed).
bool ConvertToValue(model::Sheet& sheet, int row, int col);

// Replaces the cell's formula with `a1` ("=" + A1 text) and keeps its cached
// result. Throws HostError when the text is no formula.
void SetFormulaKeepingResult(model::Workbook& wb, model::Sheet& sheet, int row, int col,
                             const std::string& a1);

}  // namespace host::embedded
