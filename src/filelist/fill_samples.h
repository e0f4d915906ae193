// The sample workbooks beside the program: their scrambled record in the
// settings, and loading them into the list.
#pragma once

#include <string>

#include "event_pump.h"
#include "fill_commands.h"

namespace filelist {

// The sample record is scrambled under a key kept in the settings ("SampleKey"),
// "lanterns" when none is stored.
inline constexpr const char* kSampleKeySetting = "SampleKey";
inline constexpr const char* kDefaultSampleKey = "lanterns";
inline constexpr const char* kSnapshotKey = "Snapshot";
inline constexpr const char* kLoadSamplesTag = "in Velmora2021/08/31.Form1.PushButton7_Click ";
inline constexpr const char* kOpenSamplesQuestion =
    "Would you like this software to open the folder where these sample files are stored (so "
    "that you can view them before working with them)?";
// The longest text the scrambling takes.
inline constexpr size_t kMaxScrambleLength = 32767;

// Shifts every byte of `text` up by the byte of the cycling key (wrapping by 255)
// or back down again; yields once per byte. The key must not be empty; a text
// over kMaxScrambleLength bytes throws. Unscrambling the scrambled text gives
// it back for every byte 1 to 255.
std::string ScrambleText(const std::string& text, const std::string& key,
                         platform::EventPump& pump);
std::string UnscrambleText(const std::string& text, const std::string& key,
                           platform::EventPump& pump);

// The key the sample record is scrambled under: the stored one, else the default.
std::string SampleKey(const platform::Settings& settings);

// programFolder + "/Samples".
std::string SampleFolder(const std::string& programFolder);
// The plain record: the path of every file of the sample folder, joined by "|".
std::string SampleRecord(const std::string& programFolder);

// Builds the record and stores it scrambled under "Snapshot", whatever it held.
void StoreSampleRecord(FillContext& ctx);
// The body of "Load Sample/Example Files": appends every recorded sample that
// exists and is not listed yet, then offers to open the sample folder. Failures
// reach the caller.
void AppendSampleFiles(FillContext& ctx);

}  // namespace filelist
