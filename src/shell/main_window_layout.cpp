// Form1's controls: their places, captions, fonts and colours, as the window
// was designed, and the optional skin. The behaviour is in main_window.cpp.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <filesystem>
#include <stdexcept>

#include "file_list.h"
#include "main_window.h"

namespace shell {

namespace {

QRect Tw(int left, int top, int width, int height) {
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

QFont WindowFont() {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(9);
    f.setBold(true);
    return f;
}

QFont ButtonFont() {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(11.25);
    f.setBold(true);
    return f;
}

// The designed colours of a frame, an option button or the check box. Option
// buttons and check boxes would fill with the Button role (a grey face) and
// write their captions in either text role, so every role they paint with is
// set; and they do not fill at all: the frame beneath shows, in any style. A
// dark desktop palette's light text must not show on the white either.
void SetColours(QWidget* w, const QColor& background, const QColor& text) {
    QPalette p = w->palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button})
        p.setColor(role, background);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText})
        p.setColor(role, text);
    w->setPalette(p);
    w->setAutoFillBackground(qobject_cast<QGroupBox*>(w) != nullptr);
}

// The window's own background and its frames' titles; its push buttons, list
// and progress bar keep the desktop's colours.
void SetWindowColours(QWidget* w, const QColor& background, const QColor& text) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// White with black captions, as designed; the indicators' insides as well.
void SetWhiteDesign(QWidget* w) {
    SetColours(w, Qt::white, Qt::black);
    QPalette p = w->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    w->setPalette(p);
}

// The two groups: nested frames must not merge them.
void Group(QWidget* owner, QRadioButton* a, QRadioButton* b) {
    auto* group = new QButtonGroup(owner);
    group->setExclusive(true);
    group->addButton(a);
    group->addButton(b);
}

}  // namespace

void Form1::BuildControls() {
    setFixedSize(kClientWidth, kClientHeight);
    setFont(WindowFont());
    SetWindowColours(this, Qt::white, Qt::black);
    setMouseTracking(true);

    list_ = new filelist::FileListView(*this, this);
    list_->setObjectName(QStringLiteral("ListView1"));
    list_->setGeometry(Tw(120, 120, 7800, 2535));
    QFont listFont(QStringLiteral("Arial"));
    listFont.setPointSizeF(9);
    list_->setFont(listFont);
    list_->setHeaderLabels({QString()});

    auto button = [this](const char* name, const char* caption, QRect geometry) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setGeometry(geometry);
        b->setFont(ButtonFont());
        b->setMouseTracking(true);
        b->installEventFilter(this);
        return b;
    };
    pushButton1_ = button("PushButton1", "Add Excel File(s)", Tw(120, 2750, 3840, 405));
    pushButton4_ =
        button("PushButton4", "Add All Excel File(s) In Folder", Tw(4080, 2750, 3840, 405));
    pushButton6_ = button("PushButton6", "Clear List", Tw(120, 3260, 3840, 405));
    pushButton7_ = button("PushButton7", "Load Sample/Example Files", Tw(4080, 3260, 3840, 405));

    frame1_ = new QGroupBox(QStringLiteral("Import Options"), this);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    frame1_->setGeometry(Tw(120, 3720, 7800, 2220));

    option4_ = new QRadioButton(QStringLiteral("Import all Excel files to one sheet"), frame1_);
    option4_->setObjectName(QStringLiteral("Option4"));
    option4_->setGeometry(Tw(240, 300, 4215, 255));

    frame2_ = new QGroupBox(
        QStringLiteral("In which direction would you like the data placed in the sheet?"), frame1_);
    frame2_->setObjectName(QStringLiteral("Frame2"));
    frame2_->setGeometry(Tw(480, 600, 5535, 735));

    option1_ = new QRadioButton(QStringLiteral("Top to bottom"), frame2_);
    option1_->setObjectName(QStringLiteral("Option1"));
    option1_->setGeometry(Tw(360, 300, 2055, 255));
    option2_ = new QRadioButton(QStringLiteral("Left to right"), frame2_);
    option2_->setObjectName(QStringLiteral("Option2"));
    option2_->setGeometry(Tw(2520, 300, 1935, 255));

    option3_ =
        new QRadioButton(QStringLiteral("Import each Excel file to a separate sheet"), frame1_);
    option3_->setObjectName(QStringLiteral("Option3"));
    option3_->setGeometry(Tw(240, 1450, 5295, 255));

    check6_ = new QCheckBox(QStringLiteral("Import formulas"), frame1_);
    check6_->setObjectName(QStringLiteral("Check6"));
    check6_->setGeometry(Tw(240, 1800, 2070, 285));

    pushButton2_ = button("PushButton2", "Start Importing", Tw(120, 6060, 7800, 405));

    progressBar1_ = new QProgressBar(this);
    progressBar1_->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar1_->setGeometry(Tw(120, 6580, 7800, 405));
    progressBar1_->setRange(0, 100);
    progressBar1_->setValue(0);
    progressBar1_->setTextVisible(true);
    progressBar1_->setAlignment(Qt::AlignCenter);
    progressBar1_->setFormat(QString::fromUtf8(kProgressIdleText));

    Group(this, option4_, option3_);
    Group(this, option1_, option2_);

    // Design state: Option4 and Option1 selected, Check6 cleared.
    option4_->setChecked(true);
    option1_->setChecked(true);
    check6_->setChecked(false);

    for (QWidget* w : {static_cast<QWidget*>(frame1_), static_cast<QWidget*>(frame2_),
                       static_cast<QWidget*>(option1_), static_cast<QWidget*>(option2_),
                       static_cast<QWidget*>(option3_), static_cast<QWidget*>(option4_),
                       static_cast<QWidget*>(check6_)}) {
        SetWhiteDesign(w);
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    installEventFilter(this);

    setTabOrder(list_, pushButton1_);
    setTabOrder(pushButton1_, pushButton4_);
    setTabOrder(pushButton4_, pushButton6_);
    setTabOrder(pushButton6_, pushButton7_);
    setTabOrder(pushButton7_, option3_);
    setTabOrder(option3_, option4_);
    setTabOrder(option4_, option2_);
    setTabOrder(option2_, option1_);
    setTabOrder(option1_, check6_);
    setTabOrder(check6_, pushButton2_);

    // Centred on the screen when first shown.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }
}

void Form1::ApplySkin() {
    const std::string path = (std::filesystem::path(services_.programFolder) / kSkinFile).string();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    const QColor face = QApplication::palette().color(QPalette::Button);
    const QColor faceText = QApplication::palette().color(QPalette::ButtonText);
    SetWindowColours(this, face, faceText);
    for (QWidget* w : {static_cast<QWidget*>(frame1_), static_cast<QWidget*>(frame2_),
                       static_cast<QWidget*>(option1_), static_cast<QWidget*>(option2_),
                       static_cast<QWidget*>(option3_), static_cast<QWidget*>(option4_),
                       static_cast<QWidget*>(check6_)}) {
        SetColours(w, face, faceText);
    }
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Path/File access error: " + path);
    setStyleSheet(QString::fromUtf8(file.readAll()));
    skinned_ = true;
}

}  // namespace shell
