/*
 * Checks the scrambling of text with a cycling key, and the commands that record the sample
 * folder's files into the "Snapshot" setting and load them back into the list. ScrambleText adds
 * the key byte for each position and wraps by 255 above 255; UnscrambleText reverses it; both call
 * the event pump once per byte. RecordSampleFiles stores the scrambled, "|"-joined paths only when
 * no record exists yet. LoadSampleFiles unscrambles the record, appends the paths that still exist
 * and are not yet listed, then asks whether to open the sample folder. The key is "lanterns"
 * unless a non-empty "SampleKey" setting is stored.
 */
#include "fill_samples.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "fill_test_support.h"
#include "qt_settings_store.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

using filelist::kOpenSamplesQuestion;
using filelist::ScrambleText;
using filelist::UnscrambleText;

// Builds a string from byte codes so cases can spell bytes above 127.
std::string Bytes(std::initializer_list<int> codes) {
    std::string s;
    for (int c : codes) s += static_cast<char>(c);
    return s;
}

// Each case also round-trips. For example, 200 meets key byte 'l' (108): 308 - 255 = 53, and 53
// must unscramble back to 200.
TEST(ScrambleText, ShiftsEachByteByTheCyclingKeyAndWrapsBy255) {
    struct Case {
        std::string plain, scrambled;
    };
    // "lanterns" = 108 97 110 116 101 114 110 115.
    const Case cases[] = {
        {"", ""},
        {"A", Bytes({65 + 108})},
        {"AAAAAAAAA", Bytes({173, 162, 175, 181, 166, 179, 175, 180, 173})},
        {Bytes({200, 255, 1}), Bytes({200 + 108 - 255, 255 + 97 - 255, 1 + 110})},
        {Bytes({147}), Bytes({255})},  // 147 + 108 = 255 stays
        {Bytes({148}), Bytes({1})},    // 256 wraps to 1
    };
    CountingPump pump;
    for (const Case& c : cases) {
        EXPECT_EQ(ScrambleText(c.plain, "lanterns", pump), c.scrambled);
        EXPECT_EQ(UnscrambleText(c.scrambled, "lanterns", pump), c.plain);
    }
}

// The prefix of offset 'x' bytes shifts which key byte meets each value, so every byte 1..255 is
// tried against each position of a key up to 8 bytes. The length must not change, and no zero byte
// may appear.
TEST(ScrambleText, EveryByteFrom1To255RoundTripsAtEveryKeyPosition) {
    CountingPump pump;
    for (const std::string key : {"lanterns", "k", "\xFF\x01zz"}) {
        for (int offset = 0; offset < 8; ++offset) {
            std::string text(static_cast<size_t>(offset), 'x');
            for (int c = 1; c <= 255; ++c) text += static_cast<char>(c);
            const std::string scrambled = ScrambleText(text, key, pump);
            EXPECT_EQ(scrambled.size(), text.size());
            EXPECT_EQ(scrambled.find('\0'), std::string::npos);
            EXPECT_EQ(UnscrambleText(scrambled, key, pump), text) << "key offset " << offset;
        }
    }
}

// Unscrambling always lands in 1..255. A zero plain byte therefore does not survive and comes back
// as 255.
TEST(ScrambleText, AZeroByteComesBackAs255) {
    CountingPump pump;
    EXPECT_EQ(
        UnscrambleText(ScrambleText(std::string("a\0b", 3), "lanterns", pump), "lanterns", pump),
        Bytes({'a', 255, 'b'}));
}

// The two paths differ only at index 16 ('A' against 'B'). No byte depends on its neighbours, so
// only that scrambled byte differs.
TEST(ScrambleText, EachPositionIsIndependent) {
    CountingPump pump;
    const std::string a = ScrambleText("C:/Tool/Samples/A.xls", "lanterns", pump);
    const std::string b = ScrambleText("C:/Tool/Samples/B.xls", "lanterns", pump);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i] != b[i], i == 16) << i;
}

// 32767 bytes is the longest text accepted; 32768 throws overflow_error in both directions. An
// empty key throws invalid_argument.
TEST(ScrambleText, YieldsOncePerByteAndRefusesTooLongTextsAndAnEmptyKey) {
    CountingPump pump;
    ScrambleText(std::string(1000, 'a'), "lanterns", pump);
    EXPECT_EQ(pump.calls, 1000);
    EXPECT_NO_THROW(ScrambleText(std::string(32767, 'a'), "lanterns", pump));
    EXPECT_THROW(ScrambleText(std::string(32768, 'a'), "lanterns", pump), std::overflow_error);
    EXPECT_THROW(UnscrambleText(std::string(32768, 'a'), "lanterns", pump), std::overflow_error);
    EXPECT_THROW(ScrambleText("abc", "", pump), std::invalid_argument);
}

class SamplesTest : public ::testing::Test, public FillFixture {
  protected:
    // The program folder is the temporary "Tool" folder, so the samples live in Tool/Samples.
    SamplesTest() { ctx.programFolder = tree.Dir("Tool"); }
    std::string Sample(const std::string& name) { return tree.Path("Tool/Samples/" + name); }
    std::string PlainRecord() {
        CountingPump p;
        // Unscrambles the stored record with the default key "lanterns".
        return UnscrambleText(temp.settings.GetSetting("Snapshot", ""), "lanterns", p);
    }
    void ExpectQuestion(int answer) {
        boxes.Expect(kOpenSamplesQuestion, platform::kYesNo, "", answer);
    }

    TempFolder tree;
};

// The NotAFile folder is left out of the record. A and B follow directory order, so either join is
// accepted.
TEST_F(SamplesTest, RecordsTheSampleFilesScrambledAndOnlyWhenThereIsNoRecord) {
    const std::string a = tree.File("Tool/Samples/A.xls");
    const std::string b = tree.File("Tool/Samples/B.xls");
    tree.Dir("Tool/Samples/NotAFile");

    filelist::RecordSampleFiles(ctx);
    const std::string plain = filelist::SampleRecord(ctx.programFolder);
    EXPECT_TRUE(plain == a + "|" + b || plain == b + "|" + a) << plain;
    CountingPump p;
    const std::string stored = temp.settings.GetSetting("Snapshot", "");
    EXPECT_EQ(stored, ScrambleText(plain, "lanterns", p));
    EXPECT_EQ(stored.size(), plain.size());
    EXPECT_NE(stored, plain);

    // A second store on the same file reads the scrambled bytes back unchanged.
    platform::QSettingsStore again(temp.IniPath());
    platform::Settings settings(again);
    EXPECT_EQ(UnscrambleText(settings.GetSetting("Snapshot", ""), "lanterns", p), plain);

    // A record that exists is kept, even when the folder changed.
    tree.File("Tool/Samples/C.xls");
    // C.xls is added after recording, but the existing record is not rewritten.
    filelist::RecordSampleFiles(ctx);
    EXPECT_EQ(temp.settings.GetSetting("Snapshot", ""), stored);
}

// A stored "SampleKey" replaces the default key both when recording and when loading.
TEST_F(SamplesTest, AKeyStoredInTheSettingsScramblesAndUnscramblesTheRecord) {
    const std::string a = tree.File("Tool/Samples/A.xls");
    temp.settings.SaveSetting("SampleKey", "harbour");
    filelist::RecordSampleFiles(ctx);
    CountingPump p;
    EXPECT_EQ(temp.settings.GetSetting("Snapshot", ""), ScrambleText(a, "harbour", p));
    EXPECT_NE(temp.settings.GetSetting("Snapshot", ""), ScrambleText(a, "lanterns", p));

    ExpectQuestion(platform::kNo);
    filelist::LoadSampleFiles(ctx);
    EXPECT_THAT(items.paths, ElementsAre(a));
    boxes.VerifyAllShown();

    // An empty stored key means the default one.
    temp.settings.SaveSetting("SampleKey", "");
    EXPECT_EQ(filelist::SampleKey(temp.settings), "lanterns");
}

// A missing sample folder and an empty one both record the empty text.
TEST_F(SamplesTest, AnEmptyOrMissingSampleFolderRecordsTheEmptyText) {
    filelist::RecordSampleFiles(ctx);
    EXPECT_EQ(Stored("Snapshot"), "");
    tree.Dir("Tool/Samples");
    filelist::RecordSampleFiles(ctx);
    EXPECT_EQ(Stored("Snapshot"), "");
}

// The second load appends nothing, because both paths are already listed, yet the question is
// still asked.
TEST_F(SamplesTest, LoadingAppendsTheRecordedFilesOnceAndAsksEveryTime) {
    tree.File("Tool/Samples/A.xls");
    tree.File("Tool/Samples/B.xls");
    filelist::RecordSampleFiles(ctx);
    const std::string plain = PlainRecord();

    ExpectQuestion(platform::kNo);
    filelist::LoadSampleFiles(ctx);
    const size_t bar = plain.find('|');
    EXPECT_THAT(items.paths, ElementsAre(plain.substr(0, bar), plain.substr(bar + 1)));

    ExpectQuestion(platform::kNo);
    filelist::LoadSampleFiles(ctx);
    EXPECT_EQ(items.paths.size(), 2u);
    boxes.VerifyAllShown();
}

TEST_F(SamplesTest, AListedPathWithTheSameTextIsNotAppendedAgainButOneInAnotherCaseIs) {
    tree.File("Tool/Samples/A.xls");
    tree.File("Tool/Samples/B.xls");
    filelist::RecordSampleFiles(ctx);
    items.paths = {Sample("A.xls"), tree.Path("Tool/Samples/b.xls")};
    ExpectQuestion(platform::kNo);
    filelist::LoadSampleFiles(ctx);
    EXPECT_THAT(items.paths,
                ElementsAre(Sample("A.xls"), tree.Path("Tool/Samples/b.xls"), Sample("B.xls")));
}

// A recorded file removed from disk is skipped without any box.
TEST_F(SamplesTest, ADeletedSampleIsSkippedSilently) {
    tree.File("Tool/Samples/A.xls");
    tree.File("Tool/Samples/B.xls");
    filelist::RecordSampleFiles(ctx);
    std::filesystem::remove(Sample("A.xls"));
    ExpectQuestion(platform::kNo);
    filelist::LoadSampleFiles(ctx);
    EXPECT_THAT(items.paths, ElementsAre(Sample("B.xls")));
}

TEST_F(SamplesTest, WithoutRecordNothingIsAppendedAndTheQuestionIsStillAsked) {
    for (bool recordEmptyFolder : {false, true}) {
        if (recordEmptyFolder) filelist::RecordSampleFiles(ctx);  // empty record
        ExpectQuestion(platform::kNo);
        filelist::LoadSampleFiles(ctx);
        boxes.VerifyAllShown();
        EXPECT_THAT(items.paths, IsEmpty());
    }
}

// Yes opens the sample folder, passed with a trailing separator; No opens nothing.
TEST_F(SamplesTest, YesOpensTheSampleFolderAndNoOpensNothing) {
    std::vector<std::string> opened;
    ctx.openFolder = [&](const std::string& folder) { opened.push_back(folder); };
    ExpectQuestion(platform::kNo);
    filelist::LoadSampleFiles(ctx);
    EXPECT_THAT(opened, IsEmpty());
    ExpectQuestion(platform::kYes);
    filelist::LoadSampleFiles(ctx);
    EXPECT_THAT(opened, ElementsAre(tree.Path("Tool/Samples/")));
}

// A stored record of 32768 bytes makes unscrambling throw overflow_error. The box shows "Overflow"
// and the command ends before the question.
TEST_F(SamplesTest, ARecordTooLongShowsTheBoxAtLine100AndEndsTheCommand) {
    temp.settings.SaveSetting("Snapshot", std::string(32768, 'a'));
    boxes.ExpectErrorBox(filelist::kLoadSamplesTag, 100, "Overflow");
    filelist::LoadSampleFiles(ctx);  // no question follows
    EXPECT_THAT(items.paths, IsEmpty());
}

// Loading neither checks nor sets the pointer, so a busy pointer stays as it is.
TEST_F(SamplesTest, LoadingWorksWhileBusyAndLeavesThePointerAlone) {
    tree.File("Tool/Samples/A.xls");
    filelist::RecordSampleFiles(ctx);
    pointer.value = filelist::kPointerBusy;
    ExpectQuestion(platform::kNo);
    filelist::LoadSampleFiles(ctx);
    EXPECT_THAT(items.paths, ElementsAre(Sample("A.xls")));
    EXPECT_THAT(pointer.history, IsEmpty());
}

}  // namespace
