#include "qt_message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace {

using platform::QtMessageBoxService;

QApplication& App() {
    static int argc = 1;
    static char name[] = "test_platform";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs `handle` on the modal dialog once it is open.
void WhenModal(std::function<void(QWidget*)> handle) {
    auto* timer = new QTimer(&App());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, handle] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            handle(w);
        }
    });
    timer->start();
}

struct Seen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Shows a box, records what it looks like and presses `press`.
int ShowAndPress(QtMessageBoxService& svc, const std::string& text, int style,
                 const std::string& title, QMessageBox::StandardButton press, Seen* seen) {
    WhenModal([press, seen](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        for (QAbstractButton* b : box->buttons()) seen->buttons.push_back(box->standardButton(b));
        if (box->defaultButton()) seen->defaultButton = box->standardButton(box->defaultButton());
        box->button(press)->click();
    });
    return svc.MsgBox(text, style, title);
}

TEST(QtMessageBoxService, OkBoxWithWarningIcon) {
    App();
    QtMessageBoxService svc;
    svc.SetAppTitle("Quorvane Merge");
    Seen seen;
    int answer = ShowAndPress(svc, "failed\r\nin X at line 4\r\rPlease", 48, "Application Error",
                              QMessageBox::Ok, &seen);
    EXPECT_EQ(answer, platform::kOk);
    EXPECT_EQ(seen.title, "Application Error");
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    EXPECT_EQ(seen.text, "failed\nin X at line 4\n\nPlease");
}

TEST(QtMessageBoxService, YesNoWithoutIconAndTheApplicationTitle) {
    App();
    QtMessageBoxService svc;
    svc.SetAppTitle("Quorvane Merge");
    for (auto [press, expected] : {std::pair{QMessageBox::Yes, int(platform::kYes)},
                                   std::pair{QMessageBox::No, int(platform::kNo)}}) {
        Seen seen;
        int answer = ShowAndPress(svc, "Continue?", 4, "", press, &seen);
        EXPECT_EQ(answer, expected);
        EXPECT_EQ(seen.title, "Quorvane Merge");
        EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
        EXPECT_EQ(seen.buttons.size(), 2);
        EXPECT_TRUE(seen.buttons.contains(QMessageBox::Yes));
        EXPECT_TRUE(seen.buttons.contains(QMessageBox::No));
        EXPECT_EQ(seen.defaultButton, QMessageBox::Yes);
    }
}

TEST(QtMessageBoxService, PlainOkBoxShowsMarkupAsText) {
    App();
    QtMessageBoxService svc;
    Seen seen;
    EXPECT_EQ(ShowAndPress(svc, "<b>Done.</b>", 0, "T", QMessageBox::Ok, &seen), platform::kOk);
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.text, "<b>Done.</b>");
}

TEST(QtMessageBoxService, InputBoxAnswerAndCancel) {
    App();
    QtMessageBoxService svc;
    svc.SetAppTitle("Quorvane");
    QString seenTitle, seenDefault;
    WhenModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        seenTitle = dlg->windowTitle();
        seenDefault = dlg->textValue();
        dlg->setTextValue("xlsx");
        dlg->accept();
    });
    EXPECT_EQ(svc.InputBox("Enter file extension to load:", "", "*"), "xlsx");
    EXPECT_EQ(seenTitle, "Quorvane");
    EXPECT_EQ(seenDefault, "*");

    WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(svc.InputBox("Prompt", "Title", "x"), std::nullopt);
}

TEST(DisplayLineBreaks, MapsCrLfAndBareCr) {
    EXPECT_EQ(platform::DisplayLineBreaks("a\r\nb\r\rc\nd"), "a\nb\n\nc\nd");
    EXPECT_EQ(platform::DisplayLineBreaks(""), "");
    EXPECT_EQ(platform::DisplayLineBreaks("\r"), "\n");
}

}  // namespace
