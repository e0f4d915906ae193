#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>
#include <map>

#include "fill_samples.h"
#include "form1_fixture.h"
#include "is_installed.h"

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;

namespace {

TEST(ApplicationTitle, CutsBeforeTheLastBlankAtLeastOnce) {
    struct Case {
        std::string name, title;
    } cases[] = {
        {"Quorvane", "Quorvane"},                   // no blank: the name itself
        {"Quorvane Merge Tool", "Quorvane Merge"},  // short names still lose a word
        {"Alpha Beta", "Alpha"},
        {"Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Iota Kappa",
         "Alpha Beta Gamma Delta Epsilon Zeta Eta"},
        {"Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa Bb",
         "Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
    };
    for (const Case& c : cases) EXPECT_EQ(shell::ApplicationTitle(c.name), c.title) << c.name;
}

TEST_F(Form1Test, FirstStartWithAnEmptyStore) {
    WriteFile("Samples/Example1.xlsx");
    Loaded();
    EXPECT_TRUE(Option(4)->isChecked());
    EXPECT_FALSE(Option(3)->isChecked());
    EXPECT_TRUE(Option(1)->isChecked());
    EXPECT_FALSE(Option(2)->isChecked());
    EXPECT_EQ(Check6()->checkState(), Qt::Checked);
    for (QWidget* w : {static_cast<QWidget*>(Frame(2)), static_cast<QWidget*>(Option(1)),
                       static_cast<QWidget*>(Option(2))}) {
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    }
    EXPECT_FALSE(Stored("Snapshot").value_or("").empty()) << "the sample files were recorded";
    EXPECT_EQ(form->windowTitle().toStdString(), "Quorvane");
    EXPECT_FALSE(form->windowIcon().isNull());
    EXPECT_EQ(appTitles, (std::vector<std::string>{"Quorvane"}));
    EXPECT_EQ(List()->headerItem()->text(0).toStdString(), "Excel Files");
    EXPECT_EQ(List()->columnCount(), 1);
    EXPECT_EQ(List()->columnWidth(0), 467);
    EXPECT_EQ(Bar()->text().toStdString(), "Progress Bar");
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(form->Skinned());
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(Qt::white));
    // Nothing was stored by restoring the options.
    EXPECT_FALSE(Stored("Option4").has_value());
}

TEST_F(Form1Test, LayoutFollowsTheDesignInTwips) {
    Loaded();
    EXPECT_EQ(form->size(), QSize(536, 474));
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "fixed size";
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    struct Control {
        const char* name;
        int left, top, width, height;
        const char* caption;
    } controls[] = {
        {"ListView1", 120, 120, 7800, 2535, nullptr},
        {"PushButton1", 120, 2750, 3840, 405, "Add Excel File(s)"},
        {"PushButton4", 4080, 2750, 3840, 405, "Add All Excel File(s) In Folder"},
        {"PushButton6", 120, 3260, 3840, 405, "Clear List"},
        {"PushButton7", 4080, 3260, 3840, 405, "Load Sample/Example Files"},
        {"Frame1", 120, 3720, 7800, 2220, "Import Options"},
        {"Option4", 240, 300, 4215, 255, "Import all Excel files to one sheet"},
        {"Frame2", 480, 600, 5535, 735,
         "In which direction would you like the data placed in the sheet?"},
        {"Option1", 360, 300, 2055, 255, "Top to bottom"},
        {"Option2", 2520, 300, 1935, 255, "Left to right"},
        {"Option3", 240, 1450, 5295, 255, "Import each Excel file to a separate sheet"},
        {"Check6", 240, 1800, 2070, 285, "Import formulas"},
        {"PushButton2", 120, 6060, 7800, 405, "Start Importing"},
        {"ProgressBar1", 120, 6580, 7800, 405, nullptr},
    };
    for (const Control& c : controls) {
        QWidget* w = Find<QWidget>(c.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), QRect(shell::Px(c.left), shell::Px(c.top), shell::Px(c.width),
                                       shell::Px(c.height)))
            << c.name;
        if (!c.caption) continue;
        QString caption;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) caption = b->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) caption = g->title();
        EXPECT_EQ(caption.toStdString(), c.caption) << c.name;
        const bool pushButton = qobject_cast<QPushButton*>(w) != nullptr;
        EXPECT_EQ(w->font().family().toStdString(), "Arial") << c.name;
        EXPECT_TRUE(w->font().bold()) << c.name;
        EXPECT_DOUBLE_EQ(w->font().pointSizeF(), pushButton ? 11.25 : 9.0) << c.name;
    }
    EXPECT_EQ(Option(1)->parentWidget(), Frame(2));
    EXPECT_EQ(Option(4)->parentWidget(), Frame(1));
    EXPECT_EQ(
        List()->toolTip().toStdString(),
        "Drag and drop files here. Double-click item to remove it. Move | line to right and out of "
        "window to reveal full names.");
    // Tab order: list, four buttons, the destination, the direction, formulas, start.
    std::vector<std::string> order;
    QWidget* w = List();
    for (int i = 0; i < 11; ++i) {
        order.push_back(w->objectName().toStdString());
        w = w->nextInFocusChain();
        while (w && (w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) w = w->nextInFocusChain();
    }
    EXPECT_EQ(order, (std::vector<std::string>{"ListView1", "PushButton1", "PushButton4",
                                               "PushButton6", "PushButton7", "Option3", "Option4",
                                               "Option2", "Option1", "Check6", "PushButton2"}));
}

TEST_F(Form1Test, Option3StoredSelectedDisablesTheDirectionGroup) {
    temp.settings.SaveSetting("Option3", "True");
    temp.settings.SaveSetting("Option4", "False");
    temp.settings.SaveSetting("Option1", "False");
    temp.settings.SaveSetting("Option2", "True");
    temp.settings.SaveSetting("Check6", "0");
    Loaded();
    EXPECT_TRUE(Option(3)->isChecked());
    EXPECT_FALSE(Option(4)->isChecked());
    EXPECT_TRUE(Option(2)->isChecked());
    EXPECT_FALSE(Option(1)->isChecked());
    EXPECT_EQ(Check6()->checkState(), Qt::Unchecked);
    EXPECT_FALSE(Frame(2)->isEnabled());
    EXPECT_FALSE(Option(1)->isEnabled());
    EXPECT_FALSE(Option(2)->isEnabled());
}

TEST_F(Form1Test, UnconvertibleStoredOptionShowsOneBoxAtItsLineAndKeepsTheDesignState) {
    struct Case {
        const char* key;
        int line;
    } cases[] = {
        {"Option4", 132}, {"Option3", 134}, {"Option1", 136}, {"Option2", 138}, {"Check6", 140}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        TempSettings fresh;
        fresh.settings.SaveSetting("Snapshot", "recorded");
        fresh.settings.SaveSetting(c.key, "yes");
        // The other options differ from the design, so the bad one shows its
        // design state; its partner is stored cleared so that selecting the
        // partner does not clear it.
        const std::map<std::string, std::string> partner = {{"Option4", "Option3"},
                                                            {"Option3", "Option4"},
                                                            {"Option1", "Option2"},
                                                            {"Option2", "Option1"}};
        const std::pair<const char*, const char*> others[] = {{"Option4", "False"},
                                                              {"Option3", "True"},
                                                              {"Option1", "False"},
                                                              {"Option2", "True"},
                                                              {"Check6", "1"}};
        for (auto [key, value] : others) {
            if (std::string(key) == c.key) continue;
            const auto p = partner.find(c.key);
            fresh.settings.SaveSetting(key,
                                       p != partner.end() && p->second == key ? "False" : value);
        }
        FakeMessageBoxService localBoxes;
        localBoxes.ExpectErrorBox(shell::kFormLoadTag, c.line, "Type mismatch");
        shell::Form1 f(shell::Form1Services{localBoxes, fresh.store, hosts, *pump, dialog, nullptr,
                                            nullptr, ProgramFolder(), nullptr,
                                            [this] { ++ended; }});
        EXPECT_TRUE(f.Load()) << "the window still opens";
        localBoxes.VerifyAllShown();
        auto* o4 = f.findChild<QRadioButton*>("Option4");
        auto* o3 = f.findChild<QRadioButton*>("Option3");
        auto* o1 = f.findChild<QRadioButton*>("Option1");
        auto* o2 = f.findChild<QRadioButton*>("Option2");
        auto* c6 = f.findChild<QCheckBox*>("Check6");
        const std::string key = c.key;
        if (key == "Option4") {
            EXPECT_TRUE(o4->isChecked());
        }
        if (key == "Option3") {
            EXPECT_FALSE(o3->isChecked());
        }
        if (key == "Option1") {
            EXPECT_TRUE(o1->isChecked());
        }
        if (key == "Option2") {
            EXPECT_FALSE(o2->isChecked());
        }
        if (key == "Check6") {
            EXPECT_EQ(c6->checkState(), Qt::Unchecked);
        }
        if (key != "Check6") {
            EXPECT_EQ(c6->checkState(), Qt::Checked) << "later steps still ran";
        }
        EXPECT_EQ(f.windowTitle().toStdString(), "Quorvane");
    }
    EXPECT_EQ(ended, 0);
}

TEST_F(Form1Test, OptionClicksStoreBothMembersAndSwitchTheDirectionGroup) {
    Loaded();
    QTest::mouseClick(Option(2), Qt::LeftButton);
    EXPECT_EQ(Stored("Option1"), "False");
    EXPECT_EQ(Stored("Option2"), "True");

    QTest::mouseClick(Option(3), Qt::LeftButton);
    EXPECT_EQ(Stored("Option3"), "True");
    EXPECT_EQ(Stored("Option4"), "False");
    EXPECT_FALSE(Frame(2)->isEnabled());
    EXPECT_FALSE(Option(1)->isEnabled());
    EXPECT_FALSE(Option(2)->isEnabled());

    QTest::mouseClick(Option(4), Qt::LeftButton);
    EXPECT_EQ(Stored("Option3"), "False");
    EXPECT_EQ(Stored("Option4"), "True");
    EXPECT_TRUE(Frame(2)->isEnabled());
    EXPECT_TRUE(Option(1)->isEnabled());
    EXPECT_TRUE(Option(2)->isEnabled());
    EXPECT_TRUE(Option(2)->isChecked()) << "the direction survives being disabled";
    EXPECT_FALSE(Option(1)->isChecked());
    EXPECT_FALSE(Option(3)->isChecked());

    QTest::mouseClick(Check6(), Qt::LeftButton);
    EXPECT_EQ(Stored("Check6"), "0");
    QTest::mouseClick(Check6(), Qt::LeftButton);
    EXPECT_EQ(Stored("Check6"), "1");

    // What the import run reads.
    EXPECT_TRUE(form->OneSheet());
    EXPECT_FALSE(form->TopToBottom());
    EXPECT_EQ(form->Check6Value(), 1);
    EXPECT_TRUE(form->ImportFormulas());
}

TEST_F(Form1Test, OptionsStoredByClicksComeBackAtTheNextStart) {
    Loaded();
    QTest::mouseClick(Option(3), Qt::LeftButton);
    QTest::mouseClick(Check6(), Qt::LeftButton);
    form.reset();
    Loaded();
    EXPECT_TRUE(Option(3)->isChecked());
    EXPECT_FALSE(Frame(2)->isEnabled());
    EXPECT_EQ(Check6()->checkState(), Qt::Unchecked);
}

TEST_F(Form1Test, HostProbeFailingShowsFiveParagraphsAndNoWindow) {
    NoHostFactory none;
    boxes.Expect(hostcheck::kNotInstalledText, platform::kOkOnly, std::string());
    Make(&none);
    EXPECT_FALSE(form->Load());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(none.creates, 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(boxes.Shown().size(), 1u);
}

TEST_F(Form1Test, HostProbeRunsAfterAFailedEarlierStep) {
    NoHostFactory none;
    temp.settings.SaveSetting("Check6", "many");
    boxes.ExpectErrorBox(shell::kFormLoadTag, 140);
    boxes.Expect(hostcheck::kNotInstalledText, platform::kOkOnly, std::string());
    Make(&none);
    EXPECT_FALSE(form->Load());
    EXPECT_EQ(ended, 1);
}

TEST_F(Form1Test, SkinFileTurnsTheWindowToButtonFace) {
    WriteFile("x/o.cjs", "QPushButton { font-style: italic; }");
    Loaded();
    EXPECT_TRUE(form->Skinned());
    const QColor face = QApplication::palette().color(QPalette::Button);
    EXPECT_EQ(form->palette().color(QPalette::Window), face);
    EXPECT_EQ(Option(3)->palette().color(QPalette::Window), face);
    EXPECT_EQ(Frame(1)->palette().color(QPalette::Window), face);
    EXPECT_THAT(form->styleSheet().toStdString(), HasSubstr("italic"));
}

TEST_F(Form1Test, UnreadableCursorFileIsReportedAtLine106) {
    WriteFile("HAND-M.CUR", "not a picture");
    boxes.ExpectErrorBox(shell::kFormLoadTag, 106);
    Loaded();
    EXPECT_FALSE(form->HasHandCursor());
}

// The pointer convention, by moving over each control.
TEST_F(Form1Test, PointerFollowsTheControlsUnlessBusy) {
    Loaded();
    form->show();
    auto moveOver = [&](QWidget* w) {
        // A point of the control that none of its children covers.
        QPoint at = w->rect().center();
        if (w == Frame(1)) at = QPoint(w->width() - 12, w->height() - 8);
        if (w == Frame(2)) at = QPoint(w->width() - 12, w->height() - 6);
        if (w == form.get()) at = QPoint(4, 4);
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    };
    struct Case {
        QWidget* control;
        int pointer;
    } cases[] = {{Button(1), 99}, {Frame(1), 0},   {Button(2), 99}, {Option(4), 0},
                 {Check6(), 99},  {Option(1), 0},  {Button(7), 99}, {Frame(2), 0},
                 {Button(6), 99}, {form.get(), 0}, {Button(4), 99}, {List()->viewport(), 0}};
    for (const Case& c : cases) {
        moveOver(c.control);
        EXPECT_EQ(form->Pointer(), c.pointer) << c.control->objectName().toStdString();
    }
    // The progress bar has no handler.
    moveOver(Button(1));
    moveOver(Bar());
    EXPECT_EQ(form->Pointer(), 99);
    // Without HAND-M.CUR the hand shows the default arrow.
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);

    form->SetPointer(11);
    EXPECT_EQ(form->cursor().shape(), Qt::WaitCursor);
    for (const Case& c : cases) {
        moveOver(c.control);
        EXPECT_EQ(form->Pointer(), 11) << c.control->objectName().toStdString();
    }
}

TEST_F(Form1Test, DeleteDoubleClickAndClearWhileIdleAndWhileBusy) {
    Loaded();
    form->show();
    for (int i = 1; i <= 4; ++i) List()->Append("/d/" + std::to_string(i) + ".xlsx");

    form->SetPointer(11);
    List()->SelectPosition(2);
    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_Delete);
    QTest::mouseClick(Button(6), Qt::LeftButton);
    EXPECT_EQ(List()->Count(), 4) << "busy: nothing is removed";

    form->SetPointer(0);
    QTest::keyClick(List(), Qt::Key_Delete);
    EXPECT_EQ(Items(), (std::vector<std::string>{"/d/1.xlsx", "/d/3.xlsx", "/d/4.xlsx"}));
    List()->SelectPosition(3);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(10, List()->viewport()->height() - 4),
                    List()->viewport()->mapToGlobal(QPointF(10, List()->viewport()->height() - 4)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(List()->viewport(), &dbl);
    EXPECT_EQ(Items(), (std::vector<std::string>{"/d/1.xlsx", "/d/3.xlsx"}));

    QTest::mouseClick(Button(6), Qt::LeftButton);
    EXPECT_EQ(List()->Count(), 0);
}

TEST_F(Form1Test, DragSwapsPositionsTwoAndFive) {
    Loaded();
    form->show();
    for (int i = 1; i <= 6; ++i) List()->Append("/d/" + std::to_string(i) + ".xlsx");
    QWidget* vp = List()->viewport();
    auto at = [&](int pos) {
        return List()->visualItemRect(List()->topLevelItem(pos - 1)).center();
    };
    auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs) {
        QMouseEvent e(type, p, vp->mapToGlobal(p), b, bs, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    send(QEvent::MouseButtonPress, at(2), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, at(5), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at(5), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Items(), (std::vector<std::string>{"/d/1.xlsx", "/d/5.xlsx", "/d/3.xlsx", "/d/4.xlsx",
                                                 "/d/2.xlsx", "/d/6.xlsx"}));
    EXPECT_EQ(List()->SelectedPosition(), 5);
}

TEST_F(Form1Test, OpenDialogAddsOneOrSeveralFilesAndHandlesCancelAndTooMany) {
    Loaded();
    dialog.results = {"/data/Book1.xlsx", std::string("/\0a.xlsx\0b.xls\0c.xlsm", 21), ""};
    QTest::mouseClick(Button(1), Qt::LeftButton);
    QTest::mouseClick(Button(1), Qt::LeftButton);
    QTest::mouseClick(Button(1), Qt::LeftButton);
    EXPECT_EQ(Items(),
              (std::vector<std::string>{"/data/Book1.xlsx", "/a.xlsx", "/b.xls", "/c.xlsm"}));
    ASSERT_EQ(dialog.shown.size(), 3u);
    EXPECT_EQ(dialog.shown[0].title, "Add File(s) - Use Ctrl & Shift to select multiple files");

    dialog.throwNumber = platform::kBufferTooSmall;
    boxes.Expect(
        "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.",
        platform::kOkOnly, std::string());
    QTest::mouseClick(Button(1), Qt::LeftButton);
    EXPECT_EQ(List()->Count(), 4);

    // The command runs while busy too.
    dialog.throwNumber = 0;
    dialog.results = {"/data/Book1.xlsx"};
    form->SetPointer(11);
    QTest::mouseClick(Button(1), Qt::LeftButton);
    EXPECT_EQ(List()->Count(), 5);
}

TEST_F(Form1Test, StartImportingOnAnEmptyListSaysSo) {
    Loaded();
    boxes.Expect("No files added.", platform::kOkOnly, std::string());
    const int created = hosts.CreatedCount();
    QTest::mouseClick(Button(2), Qt::LeftButton);
    EXPECT_EQ(hosts.CreatedCount(), created) << "no host instance";
    EXPECT_EQ(form->Pointer(), 0);
}

TEST_F(Form1Test, ScreenshotAfterStartUp) {
    WriteFile("Samples/Example1.xlsx");
    Loaded();
    List()->Append("/home/user/Reports/January.xlsx");
    List()->Append("/home/user/Reports/February.xlsx");
    form->show();
    QApplication::processEvents();
    const QPixmap shot = form->grab();
    EXPECT_EQ(shot.size() / shot.devicePixelRatio(), QSize(536, 474));
    if (const char* path = std::getenv("QUORVANE_SCREENSHOT")) {
        EXPECT_TRUE(shot.save(QString::fromUtf8(path)));
    }
}

}  // namespace

namespace {

// The most common colour of `area` in `image`, and its darkest pixel's lightness.
struct AreaColours {
    QRgb common = 0;
    int darkest = 255;
};
AreaColours Measure(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    AreaColours out;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb px = image.pixel(x, y) | 0xFF000000u;
            ++counts[px];
            out.darkest = std::min(out.darkest, QColor(px).lightness());
        }
    }
    int best = 0;
    for (const auto& [colour, n] : counts) {
        if (n > best) {
            best = n;
            out.common = colour;
        }
    }
    return out;
}

QPalette DarkPalette() {
    QPalette p;
    const QColor dark(53, 53, 53), text(230, 230, 230);
    for (auto role : {QPalette::Window, QPalette::Button, QPalette::Base, QPalette::AlternateBase})
        p.setColor(role, dark);
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        p.setColor(role, text);
    return p;
}

}  // namespace

TEST_F(Form1Test, OptionControlsPaintWhiteWithDarkCaptionsUnderAnyPalette) {
    const QPalette original = QApplication::palette();
    struct Case {
        const char* name;
        QPalette palette;
    } cases[] = {{"light", original}, {"dark", DarkPalette()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setPalette(c.palette);
        Loaded();
        form->show();
        QApplication::processEvents();
        const QImage shot = form->grab().toImage();
        const int indicator = form->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                              form->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        for (QWidget* w : {static_cast<QWidget*>(Option(1)), static_cast<QWidget*>(Option(2)),
                           static_cast<QWidget*>(Option(3)), static_cast<QWidget*>(Option(4)),
                           static_cast<QWidget*>(Check6())}) {
            SCOPED_TRACE(w->objectName().toStdString());
            const QRect whole(w->mapTo(form.get(), QPoint(0, 0)), w->size());
            const AreaColours all = Measure(shot, whole);
            // White, or the style's near-white frame panel; never a grey patch.
            EXPECT_GE(QColor(all.common).lightness(), 250)
                << "no grey patch: " << QColor(all.common).name().toStdString();
            const AreaColours caption = Measure(shot, whole.adjusted(indicator + 2, 0, 0, 0));
            EXPECT_LT(caption.darkest, 80) << "the caption is dark on white";
        }
        for (int n : {1, 2}) {
            QGroupBox* frame = Frame(n);
            const QRect title(frame->mapTo(form.get(), QPoint(0, 0)),
                              QSize(frame->width(), frame->fontMetrics().height()));
            EXPECT_LT(Measure(shot, title).darkest, 80) << "frame " << n << " title";
        }
        form.reset();
    }
    QApplication::setPalette(original);
}

TEST_F(Form1Test, SamplesFolderThatCannotBeShownIsSaid) {
    WriteFile("Samples/Example1.xlsx");
    Loaded();
    folderOpens = false;  // no file manager on this desktop
    boxes.Expect(filelist::kOpenSamplesQuestion, platform::kYesNo, std::string(), platform::kYes);
    boxes.Expect(HasSubstr("No file manager could be started"),
                 platform::kOkOnly + platform::kExclamation);
    QTest::mouseClick(Button(7), Qt::LeftButton);
    ASSERT_EQ(foldersOpened.size(), 1u);
    EXPECT_THAT(foldersOpened[0], HasSubstr("Samples"));

    folderOpens = true;  // opened: nothing more is said
    boxes.Expect(filelist::kOpenSamplesQuestion, platform::kYesNo, std::string(), platform::kYes);
    QTest::mouseClick(Button(7), Qt::LeftButton);
    EXPECT_EQ(foldersOpened.size(), 2u);
}

TEST_F(Form1Test, ErrorBoxNamesTheConfiguredSupportAddress) {
    temp.settings.SaveSetting("Snapshot", "recorded");
    temp.settings.SaveSetting("Option1", "yes");
    temp.settings.SaveSetting(shell::kSupportEmailKey, "help@merge.example.org");
    boxes.Expect(
        AllOf(HasSubstr("at line 136"),
              EndsWith("Please email screenshot of this message to help@merge.example.org")),
        platform::kOkOnly + platform::kExclamation, "Application Error");
    Loaded();
    form.reset();

    // Without the setting, the default address again.
    TempSettings fresh;
    fresh.settings.SaveSetting("Snapshot", "recorded");
    fresh.settings.SaveSetting("Option1", "yes");
    boxes.Expect(AllOf(HasSubstr("at line 136"),
                       EndsWith(std::string("Please email screenshot of this message to ") +
                                platform::kSupportEmail)),
                 platform::kOkOnly + platform::kExclamation, "Application Error");
    form = std::make_unique<shell::Form1>(shell::Form1Services{boxes, fresh.store, hosts, *pump,
                                                               dialog, nullptr, nullptr,
                                                               ProgramFolder(), nullptr, [] {}});
    EXPECT_TRUE(form->Load());
    EXPECT_EQ(platform::SupportEmail(), platform::kSupportEmail);
}
