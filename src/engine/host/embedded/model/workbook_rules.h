// The rules a workbook keeps for its sheets and named styles: what a sheet may
// be called, that one visible sheet always remains, where the active sheet goes
// when sheets come and go, and what deleting a named style leaves behind.
// Breaking a rule throws HostError with the text the error box shows.
#pragma once

#include <cstdint>
#include <string>

#include "model.h"

namespace host::embedded {

// 1 to 31 characters, none of : \ / ? * [ ], no apostrophe at either end.
bool ValidSheetName(const std::string& name);

// Another sheet than the one with id `exceptId` is called `name` (letter case
// folded for ASCII).
bool SheetNameTaken(const model::Workbook& wb, const std::string& name, std::uint32_t exceptId);

// Some sheet is called exactly `name`, letter case included.
bool SheetNamedExactly(const model::Workbook& wb, const std::string& name);

// "Sheet<n>" with the next n past `counter` that no sheet uses; advances `counter`.
std::string NextSheetName(const model::Workbook& wb, int& counter);

// Index of the sheet called `name` (letter case folded for ASCII), or -1.
int SheetIndexByName(const model::Workbook& wb, const std::string& name);

// Index of the sheet with id `id`, or -1.
int SheetIndexOf(const model::Workbook& wb, std::uint32_t id);

// Renames sheet `index`; refuses invalid and taken names.
void RenameSheet(model::Workbook& wb, int index, const std::string& name);

// Inserts `sheet` at `position` and makes it the active sheet.
void InsertSheet(model::Workbook& wb, int position, model::Sheet sheet);

// Shows or hides sheet `index`; the last visible sheet cannot be hidden.
void SetSheetVisible(model::Workbook& wb, int index, bool visible);

// Deletes sheet `index`; the last visible sheet cannot go. The active sheet
// stays where it was, or moves to a visible neighbour.
void DeleteSheet(model::Workbook& wb, int index);

// Makes sheet `index` active; a hidden sheet cannot be.
void SelectSheet(model::Workbook& wb, int index);

// Makes (row, col) the active cell of sheet `index` and the sheet the active one:
// the cell where the next paste onto that sheet lands.
void SelectCell(model::Workbook& wb, int index, int row, int col);

// Deletes the named style called `name`; built-in styles stay. Cells that used
// it fall back to Normal and keep their own look.
void DeleteNamedStyle(model::Workbook& wb, const std::string& name);

}  // namespace host::embedded
