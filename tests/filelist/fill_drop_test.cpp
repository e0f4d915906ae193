/*
 * Tests for turning dropped mime data into local paths, and for DropPaths, which adds dropped
 * files and the contents of dropped folders to the list. LocalPathsFromMime returns nullopt unless
 * the data is a URL list made up only of local files. Otherwise it returns their decoded paths in
 * drag order. DropTest feeds paths through that function and then DropPaths, using a real
 * temporary folder tree and the items and pointer from FillFixture. The last test replaces the
 * disk access with a FileSource of lambdas, to check how a dropped root is scanned.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QList>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fill_drop_mime.h"
#include "fill_folder.h"
#include "fill_test_support.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;

namespace {

QUrl FileUrl(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

std::unique_ptr<QMimeData> UrlMime(const std::vector<QUrl>& urls) {
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls(QList<QUrl>(urls.begin(), urls.end()));
    return mime;
}

// Plain text, image data, web URLs, a mix of one file URL with one web URL, and empty data all
// give nullopt; a single non-local URL is enough to refuse the whole drop.
TEST(LocalPathsFromMime, RefusesDataWithoutALocalFileList) {
    QMimeData text;
    text.setText("/tmp/Book1.xlsx");
    EXPECT_EQ(filelist::LocalPathsFromMime(text), std::nullopt);

    QMimeData picture;
    picture.setImageData(QVariant());
    picture.setData("image/png", QByteArray("\x89PNG", 4));
    EXPECT_EQ(filelist::LocalPathsFromMime(picture), std::nullopt);

    EXPECT_EQ(filelist::LocalPathsFromMime(*UrlMime({QUrl("https://example.org/Book1.xlsx")})),
              std::nullopt);
    EXPECT_EQ(filelist::LocalPathsFromMime(
                  *UrlMime({FileUrl("/tmp/a.xlsx"), QUrl("https://example.org/b.xlsx")})),
              std::nullopt);
    EXPECT_EQ(filelist::LocalPathsFromMime(QMimeData()), std::nullopt);
}

// Percent escapes are decoded to raw bytes, including "%FF", which is not valid UTF-8. Trailing
// separators are stripped ("/srv/Folder/" gives "/srv/Folder"), but the root stays "/".
TEST(LocalPathsFromMime, GivesThePathsInDragOrderWithoutTrailingSeparators) {
    auto mime =
        UrlMime({FileUrl("/srv/b.xlsx"), QUrl("file:///srv/Folder/"), QUrl("file:///"),
                 QUrl("file:///srv/with%20space%20%C3%A9.xls"), QUrl("file:///srv/raw%FF.xls")});
    EXPECT_THAT(filelist::LocalPathsFromMime(*mime),
                Optional(ElementsAre("/srv/b.xlsx", "/srv/Folder", "/",
                                     "/srv/with space \xC3\xA9.xls", "/srv/raw\xFF.xls")));
}

class DropTest : public ::testing::Test, public FillFixture {
  protected:
    // The list's drop: the paths of the data, if it offers a file list.
    bool Drop(const QMimeData& mime) {
        auto paths = filelist::LocalPathsFromMime(mime);
        // Data that isn't a file list returns false before DropPaths is called, matching the
        // view's refusal.
        if (!paths) return false;
        filelist::DropPaths(ctx, *paths);
        return true;
    }
    bool Drop(const std::vector<std::string>& paths) {
        std::vector<QUrl> urls;
        for (const auto& p : paths) urls.push_back(FileUrl(p));
        return Drop(*UrlMime(urls));
    }
    TempFolder tree;
};

TEST_F(DropTest, AFileIsAppendedAsDroppedEveryTime) {
    const std::string book = tree.File("Book1.xlsx");
    ASSERT_TRUE(Drop({book}));
    ASSERT_TRUE(Drop({book}));
    EXPECT_THAT(items.paths, ElementsAre(book, book));
}

// A file dropped directly is always added: a text file, a name starting "~$" and a hidden name all
// go in.
TEST_F(DropTest, AnyDroppedFileIsAppendedWhateverItsTypeOrName) {
    const std::string txt = tree.File("notes.txt");
    const std::string lock = tree.File("~$Book1.xlsx");
    const std::string hidden = tree.File(".hidden.xlsx");
    ASSERT_TRUE(Drop({txt, lock, hidden}));
    EXPECT_THAT(items.paths, ElementsAre(txt, lock, hidden));
}

// A folder is walked into its sub-folders; the "~$" file inside it is left out, and the pointer's
// history stays empty, so the pointer is never changed.
TEST_F(DropTest, AFolderGivesItsFilesAndThoseOfItsSubFoldersWithoutTildeNames) {
    const std::string folder = tree.Dir("Drop");
    tree.File("Drop/Book1.xlsx");
    tree.File("Drop/~$Book1.xlsx");
    tree.File("Drop/Sub/Book2.xls");
    ASSERT_TRUE(Drop({folder}));
    EXPECT_THAT(items.paths, ElementsAre(folder + "/Book1.xlsx", folder + "/Sub/Book2.xls"));
    EXPECT_THAT(pointer.history, IsEmpty());
}

// Inside a folder, only the hidden file carrying just the archive attribute is dropped; the hidden
// read-only file and the hidden link are kept, so order isn't checked.
TEST_F(DropTest, InAFolderOnlyHiddenArchiveFilesAreLeftOut) {
    const std::string folder = tree.Dir("Hidden");
    tree.File("Hidden/.exact34.xlsx");           // hidden + archive
    tree.File("Hidden/.readonly35.xlsx", 0444);  // hidden + archive + read-only
    tree.File("Hidden/plain.xlsx");
    std::filesystem::create_symlink(folder + "/plain.xlsx",
                                    folder + "/.link.xlsx");  // hidden link: 1026
    ASSERT_TRUE(Drop({folder}));
    EXPECT_THAT(items.paths,
                ::testing::UnorderedElementsAre(folder + "/.readonly35.xlsx",
                                                folder + "/plain.xlsx", folder + "/.link.xlsx"));
}

TEST_F(DropTest, SubFoldersOfAnyNameAndLengthGiveTheirFilesByPathsThatOpenThem) {
    const std::string folder = tree.Dir("Drop");
    // Names with control characters, invalid UTF-8 bytes and a leading \x01 would break any path
    // built through text conversion.
    std::vector<std::string> subs = {"tab\tname",  "line\nbreak", "what?",
                                     "c1\xC2\x85", "bad\xFF",     "\x01start"};
    std::string deep = "long";
    while (deep.size() < 600) deep += "/" + std::string(120, 'd');
    subs.push_back(deep);
    // Each file contains its own sub-folder name, so reading a listed path back proves that the
    // path opens that exact file.
    for (const std::string& sub : subs) tree.File("Drop/" + sub + "/book.xlsx", sub);

    ASSERT_TRUE(Drop({folder}));
    ASSERT_EQ(items.paths.size(), subs.size());
    for (const std::string& path : items.paths) {
        std::ifstream in(path, std::ios::binary);
        const std::string sub((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        EXPECT_EQ(path, folder + "/" + sub + "/book.xlsx");
    }
}

// Each dropped item is expanded where it stands, so results follow drag order, and a folder's
// sub-folder files come after its own.
TEST_F(DropTest, AFileAndFoldersTogetherComeInDragOrder) {
    const std::string file = tree.File("Loose.xlsx");
    const std::string a = tree.Dir("A");
    tree.File("A/a1.xlsx");
    tree.File("A/Deep/a2.xlsx");
    const std::string b = tree.Dir("B");
    tree.File("B/b1.xlsx");
    ASSERT_TRUE(Drop({file, a, b}));
    EXPECT_THAT(items.paths,
                ElementsAre(file, a + "/a1.xlsx", a + "/Deep/a2.xlsx", b + "/b1.xlsx"));
    items.paths.clear();
    ASSERT_TRUE(Drop({b, file}));
    EXPECT_THAT(items.paths, ElementsAre(b + "/b1.xlsx", file));
}

// Paths that no longer exist are skipped quietly and don't stop the later ones.
TEST_F(DropTest, APathThatVanishedIsSkippedAndTheOthersAreTaken) {
    const std::string book = tree.File("Book.xlsx");
    ASSERT_TRUE(Drop({tree.Path("gone.xlsx"), tree.Path("gone folder"), book}));
    EXPECT_THAT(items.paths, ElementsAre(book));
}

TEST_F(DropTest, DropsAreTakenWhileBusy) {
    pointer.value = filelist::kPointerBusy;
    const std::string book = tree.File("Book.xlsx");
    ASSERT_TRUE(Drop({book}));
    EXPECT_THAT(items.paths, ElementsAre(book));
    EXPECT_THAT(pointer.history, IsEmpty());
    EXPECT_EQ(pointer.value, filelist::kPointerBusy);
}

TEST_F(DropTest, TextDataIsRefusedAndAddsNothing) {
    QMimeData text;
    text.setText(QString::fromStdString(tree.File("Book.xlsx")));
    EXPECT_FALSE(Drop(text));
    EXPECT_THAT(items.paths, IsEmpty());
}

// The stubbed attributes mark only "/" as a folder. The tree scan gets "//", which is the root
// with a separator added, and the stub then adds "//Data/". Listing uses the "*.*" pattern, and
// the results come out with single separators: "/Book.xls" and "/Data/B2.txt".
TEST_F(DropTest, ADroppedRootIsScannedAsAFolderWithSingleSeparators) {
    filelist::FileSource disk;
    std::vector<std::string> scanned;
    disk.attributes = [](const std::string& p) { return p == "/" ? 16 : 32; };
    disk.scanTree = [&](std::vector<std::string>& folders) {
        scanned = folders;
        folders.push_back("//Data/");
    };
    disk.listFiles = [](const std::string& folder, const std::string& pattern) {
        EXPECT_EQ(pattern, "*.*");
        return folder == "/" ? std::vector<std::string>{"Book.xls"}
                             : std::vector<std::string>{"B2.txt"};
    };
    disk.isExistingFile = [](const std::string&) { return true; };
    filelist::DropPaths(ctx, {"/"}, disk);
    EXPECT_THAT(scanned, ElementsAre("//"));
    EXPECT_THAT(items.paths, ElementsAre("/Book.xls", "/Data/B2.txt"));
}

}  // namespace
