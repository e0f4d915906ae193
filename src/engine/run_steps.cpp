// The numbered lines of the steps the four placement forms share, form by form.
#include "run_steps.h"

namespace engine {

namespace {

// Form 1's lines, the numbers its trap reports a failing step at. Designated initializers must
// follow FormLines' member order, so a new field goes in the same place in all four tables.
// addSheet and naming stay empty here: only the separate forms hand them to addSheetAtEnd and
// nameAfterSource.
constexpr FormLines kCopyOneSheet{
    .create = 116,
    .version = 118,
    .addBook = 128,
    .renameTempSheet = {},
    .resetRowCounter = 0,
    .loop = 132,
    .pointer = 134,
    .progress = 136,
    .path = 138,
    .progressText = 140,
    .yield = 142,
    .open = 144,
    .sourceBook = 146,
    .resetNameCounter = 0,
    .sheets = 148,
    .clear = 194,
    .alerts = 196,
    .closeSource = 0,
    .closeAll = 198,
    .quit = 200,
    .releaseBook = 202,
    .releaseHost = 204,
    .pointerAgain = 206,
    .next = 208,
    .selectA1 = 210,
    .alertsOff = 0,
    .deleteTempSheet = {},
    .alertsOn = 0,
    .selectFirst = 0,
    .visible = 212,
    .nextSheet = {.test = 178, .selectA1 = 180, .selectNext = 182, .add = 184},
    .addSheet = {},
    .naming = {}};

// Form 2 is the only table with a resetRowCounter line, as rowCounter and colCounter serve the
// one-sheet formula transfer; like form 1 it fills nextSheet and leaves the separate forms'
// addSheet and naming empty.
constexpr FormLines kFormulasOneSheet{
    .create = 214,
    .version = 216,
    .addBook = 226,
    .renameTempSheet = {},
    .resetRowCounter = 230,
    .loop = 232,
    .pointer = 234,
    .progress = 236,
    .path = 238,
    .progressText = 240,
    .yield = 242,
    .open = 244,
    .sourceBook = 246,
    .resetNameCounter = 0,
    .sheets = 248,
    .clear = 308,
    .alerts = 310,
    .closeSource = 0,
    .closeAll = 312,
    .quit = 314,
    .releaseBook = 316,
    .releaseHost = 318,
    .pointerAgain = 320,
    .next = 322,
    .selectA1 = 324,
    .alertsOff = 0,
    .deleteTempSheet = {},
    .alertsOn = 0,
    .selectFirst = 0,
    .visible = 326,
    .nextSheet = {.test = 282, .selectA1 = 284, .selectNext = 286, .add = 288},
    .addSheet = {},
    .naming = {}};

// Form 3: formCopySeparate reports its own steps at fixed numbers (372 to 390) and passes addSheet
// to addSheetAtEnd and naming to nameAfterSource, whose steps fall between them, 384 to 404.
// naming.test serves both of nameAfterSource's host queries, the taken test and the
// first-free-number walk, so a failure in either reports at 394. resetNameCounter is set only in
// the separate forms, the ones that use nameCounter.
constexpr FormLines kCopySeparate{.create = 330,
                                  .version = 332,
                                  .addBook = 342,
                                  .renameTempSheet = {346, 348, 350},
                                  .resetRowCounter = 0,
                                  .loop = 352,
                                  .pointer = 354,
                                  .progress = 356,
                                  .path = 358,
                                  .progressText = 360,
                                  .yield = 362,
                                  .open = 364,
                                  .sourceBook = 366,
                                  .resetNameCounter = 368,
                                  .sheets = 370,
                                  .clear = 408,
                                  .alerts = 410,
                                  .closeSource = 412,
                                  .closeAll = 414,
                                  .quit = 416,
                                  .releaseBook = 418,
                                  .releaseHost = 420,
                                  .pointerAgain = 422,
                                  .next = 424,
                                  .selectA1 = 0,
                                  .alertsOff = 426,
                                  .deleteTempSheet = {428, 430, 432},
                                  .alertsOn = 434,
                                  .selectFirst = 436,
                                  .visible = 438,
                                  .nextSheet = {},
                                  .addSheet = {.alertsOff = 384, .styles = 386, .add = 388},
                                  .naming = {.firstCount = 392,
                                             .test = 394,
                                             .nextCount = 396,
                                             .numberName = 398,
                                             .setName = 400,
                                             .selectA1 = 402,
                                             .alertsOn = 404}};

// Form 4 follows form 3's layout: its addSheet lines (500 to 504) lie between
// formFormulasSeparate's own 498 and 506, and its naming lines (516 to 528) come after the cell
// loop, where finishSeparateSheet calls nameAfterSource.
constexpr FormLines kFormulasSeparate{.create = 440,
                                      .version = 442,
                                      .addBook = 452,
                                      .renameTempSheet = {456, 458, 460},
                                      .resetRowCounter = 0,
                                      .loop = 462,
                                      .pointer = 464,
                                      .progress = 466,
                                      .path = 468,
                                      .progressText = 470,
                                      .yield = 472,
                                      .open = 474,
                                      .sourceBook = 476,
                                      .resetNameCounter = 478,
                                      .sheets = 480,
                                      .clear = 532,
                                      .alerts = 534,
                                      .closeSource = 536,
                                      .closeAll = 538,
                                      .quit = 540,
                                      .releaseBook = 542,
                                      .releaseHost = 544,
                                      .pointerAgain = 546,
                                      .next = 548,
                                      .selectA1 = 0,
                                      .alertsOff = 550,
                                      .deleteTempSheet = {552, 554, 556},
                                      .alertsOn = 558,
                                      .selectFirst = 560,
                                      .visible = 562,
                                      .nextSheet = {},
                                      .addSheet = {.alertsOff = 500, .styles = 502, .add = 504},
                                      .naming = {.firstCount = 516,
                                                 .test = 518,
                                                 .nextCount = 520,
                                                 .numberName = 522,
                                                 .setName = 524,
                                                 .selectA1 = 526,
                                                 .alertsOn = 528}};

}  // namespace

// Returns a reference to one of the four static tables, so a pointer to it, such as Run::lines,
// stays valid for the whole run.
const FormLines& LinesOf(Mode mode) {
    switch (mode) {
        case Mode::OneSheetPaste:
            return kCopyOneSheet;
        case Mode::OneSheetFormulas:
            return kFormulasOneSheet;
        case Mode::SeparatePaste:
            return kCopySeparate;
        case Mode::SeparateFormulas:
            return kFormulasSeparate;
    }
    // Reached only by a Mode value outside the four cases, such as one cast from an integer;
    // without this return, leaving a non-void function would be undefined behavior, so such a
    // value falls back to form 1's lines.
    return kCopyOneSheet;
}

}  // namespace engine
