#include "main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "file_list.h"
#include "file_paths.h"
#include "is_installed.h"
#include "open_files_command.h"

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

void SetBackground(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// Selecting a button clears the other of its group; clearing one leaves the
// other alone, as setting a button's value does.
void SetOptionValue(QRadioButton* button, bool value) {
    if (value) {
        button->setChecked(true);
        return;
    }
    QButtonGroup* group = button->group();
    if (group) group->setExclusive(false);
    button->setChecked(false);
    if (group) group->setExclusive(true);
}

// The two groups: nested frames must not merge them.
void Group(QWidget* owner, QRadioButton* a, QRadioButton* b) {
    auto* group = new QButtonGroup(owner);
    group->setExclusive(true);
    group->addButton(a);
    group->addButton(b);
}

void SetCheckValue(QCheckBox* box, int value) {
    switch (value) {
        case 0:
            box->setCheckState(Qt::Unchecked);
            break;
        case 1:
            box->setCheckState(Qt::Checked);
            break;
        case 2:
            box->setCheckState(Qt::PartiallyChecked);
            break;
        default:
            throw std::runtime_error("Invalid property value");
    }
}

// Our own icon: a small sheet with a header row and a merge arrow.
QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size / 16.0;
        p.setPen(QPen(QColor(30, 90, 60), s));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5 * s, 1.5 * s, 13 * s, 13 * s));
        p.fillRect(QRectF(2 * s, 2 * s, 12 * s, 3 * s), QColor(46, 139, 87));
        p.setPen(QPen(QColor(150, 150, 150), s * 0.5));
        for (int i = 1; i < 3; ++i)
            p.drawLine(QPointF(2 * s, (5 + i * 3) * s), QPointF(14 * s, (5 + i * 3) * s));
        p.drawLine(QPointF(6 * s, 5 * s), QPointF(6 * s, 14 * s));
        p.setPen(QPen(QColor(200, 60, 40), 1.5 * s));
        p.drawLine(QPointF(8 * s, 10 * s), QPointF(13 * s, 10 * s));
        p.drawLine(QPointF(11 * s, 8 * s), QPointF(13 * s, 10 * s));
        p.drawLine(QPointF(11 * s, 12 * s), QPointF(13 * s, 10 * s));
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

std::string Beside(const std::string& folder, const char* name) {
    return (std::filesystem::path(folder) / name).string();
}

}  // namespace

std::string ApplicationTitle(const std::string& productName) {
    std::string title = productName;
    auto cut = [&title] {
        const size_t blank = title.rfind(' ');
        if (blank == std::string::npos) return false;
        title.erase(blank);
        return true;
    };
    if (!cut()) return productName;
    while (title.size() > 40 && cut()) {
    }
    return title;
}

QCursor LoadCursorFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("File not found: " + path);
    const QByteArray bytes = file.readAll();
    QPixmap pixmap;
    if (!pixmap.loadFromData(bytes) || pixmap.isNull()) {
        throw std::runtime_error("Invalid picture: " + path);
    }
    // A cursor file keeps its hot spot in its first directory entry.
    int hotX = -1, hotY = -1;
    if (bytes.size() >= 22 && bytes[2] == 2 && bytes[3] == 0) {
        auto word = [&bytes](int at) {
            return static_cast<unsigned char>(bytes[at]) |
                   (static_cast<unsigned char>(bytes[at + 1]) << 8);
        };
        hotX = word(10);
        hotY = word(12);
    }
    return QCursor(pixmap, hotX, hotY);
}

// The pump the window's commands yield through: once the window is closed the
// yielding command does not resume.
class Form1::WindowPump : public platform::EventPump {
  public:
    WindowPump(platform::EventPump& inner, Form1& form) : inner_(inner), form_(form) {}
    void ProcessEvents() override {
        if (form_.Closed()) throw platform::ProcedureAborted();
        inner_.ProcessEvents();
        if (form_.Closed()) throw platform::ProcedureAborted();
    }

  private:
    platform::EventPump& inner_;
    Form1& form_;
};

Form1::Form1(Form1Services services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      services_(std::move(services)),
      settings_(services_.store),
      pump_(std::make_unique<WindowPump>(services_.pump, *this)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));  // design placeholder; start-up sets the caption
    BuildControls();
    fill_.reset(new filelist::FillContext{*list_, *this, services_.boxes, settings_, *pump_,
                                          services_.pickFolder, services_.openFolder,
                                          services_.programFolder});
}

Form1::~Form1() = default;

void Form1::BuildControls() {
    setFixedSize(kClientWidth, kClientHeight);
    setFont(WindowFont());
    SetBackground(this, Qt::white);
    setMouseTracking(true);

    list_ = new filelist::FileListView(*this, this);
    list_->setObjectName(QStringLiteral("ListView1"));
    list_->setGeometry(Tw(120, 120, 7800, 2535));
    QFont listFont(QStringLiteral("Arial"));
    listFont.setPointSizeF(9);
    list_->setFont(listFont);
    list_->setHeaderLabels({QString()});
    list_->SetDropHandler([this](const std::vector<std::string>& paths) {
        Untrapped([&] { filelist::DropPaths(*fill_, paths); });
    });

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
        SetBackground(w, Qt::white);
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

    connect(pushButton1_, &QPushButton::clicked, this, [this] { PushButton1_Click(); });
    connect(pushButton2_, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
    connect(pushButton4_, &QPushButton::clicked, this, [this] { PushButton4_Click(); });
    connect(pushButton6_, &QPushButton::clicked, this, [this] { PushButton6_Click(); });
    connect(pushButton7_, &QPushButton::clicked, this, [this] { PushButton7_Click(); });
    // The option handlers have no trap; a failure (a settings write) is shown
    // rather than let out of the event loop.
    connect(option1_, &QRadioButton::clicked, this,
            [this] { Untrapped([&] { Option1_Click(); }); });
    connect(option2_, &QRadioButton::clicked, this,
            [this] { Untrapped([&] { Option1_Click(); }); });
    connect(option3_, &QRadioButton::clicked, this,
            [this] { Untrapped([&] { Option3_Click(); }); });
    connect(option4_, &QRadioButton::clicked, this,
            [this] { Untrapped([&] { Option3_Click(); }); });
    connect(check6_, &QCheckBox::clicked, this, [this] { Untrapped([&] { Check6_Click(); }); });

    // Centred on the screen when first shown.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }
}

bool Form1::Load() {
    platform::ErrorTrap t(services_.boxes, kFormLoadTag);
    const std::string& folder = services_.programFolder;

    t.Line(100, [&] { ApplySkin(); });
    if (t.Test(104, [&] { return fsutil::PathExists(Beside(folder, kHandCursorFile)); })) {
        t.Line(106, [&] {
            handCursor_ = LoadCursorFile(Beside(folder, kHandCursorFile));
            hasHandCursor_ = true;
        });
    }
    // The drag pointer of the list; without the file the list keeps its arrow.
    try {
        const std::string dragFile = Beside(folder, kDragCursorFile);
        if (fsutil::PathExists(dragFile)) list_->SetDragCursor(LoadCursorFile(dragFile));
    } catch (const std::exception&) {
    }

    if (t.Test(108, [&] { return settings_.GetSetting("Snapshot", "").empty(); })) {
        t.Run([&] { filelist::RecordSampleFiles(*fill_); });
    }
    if (t.Test(124, [&] { return settings_.GetSetting("Snapshot", "").empty(); })) {
        t.Run([&] { filelist::RecordSampleFiles(*fill_); });
    }
    t.Line(126, [&] {
        setWindowTitle(QString::fromUtf8(kProductName));
        setWindowIcon(ProgramIcon());
        if (services_.setAppTitle) services_.setAppTitle(ApplicationTitle(kProductName));
    });
    t.Line(128, [&] { list_->setHeaderLabels({QStringLiteral("Excel Files")}); });
    t.Line(130, [&] { list_->setColumnWidth(0, Px(7000)); });
    RestoreOptions(t);
    if (t.Test(142, [&] { return option3_->isChecked(); })) {
        t.Line(144, [&] { frame2_->setEnabled(false); });
        t.Line(146, [&] { option1_->setEnabled(false); });
        t.Line(148, [&] { option2_->setEnabled(false); });
    }
    bool goOn = true;
    t.Line(150, [&] {
        goOn = hostcheck::IsInstalled(services_.hosts, services_.boxes, services_.endProgram);
    });
    return goOn;
}

void Form1::RestoreOptions(platform::ErrorTrap& t) {
    t.Line(132,
           [&] { SetOptionValue(option4_, platform::ToBool(settings_.GetSetting("Option4", 1))); });
    t.Line(134,
           [&] { SetOptionValue(option3_, platform::ToBool(settings_.GetSetting("Option3", 0))); });
    t.Line(136,
           [&] { SetOptionValue(option1_, platform::ToBool(settings_.GetSetting("Option1", 1))); });
    t.Line(138,
           [&] { SetOptionValue(option2_, platform::ToBool(settings_.GetSetting("Option2", 0))); });
    t.Line(140,
           [&] { SetCheckValue(check6_, platform::ToInt(settings_.GetSetting("Check6", 1))); });
}

void Form1::ApplySkin() {
    const std::string path = Beside(services_.programFolder, kSkinFile);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    const QColor face = QApplication::palette().color(QPalette::Button);
    SetBackground(this, face);
    for (QWidget* w : {static_cast<QWidget*>(frame1_), static_cast<QWidget*>(frame2_),
                       static_cast<QWidget*>(option1_), static_cast<QWidget*>(option2_),
                       static_cast<QWidget*>(option3_), static_cast<QWidget*>(option4_),
                       static_cast<QWidget*>(check6_)}) {
        SetBackground(w, face);
    }
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Path/File access error: " + path);
    setStyleSheet(QString::fromUtf8(file.readAll()));
    skinned_ = true;
}

void Form1::SetPointer(int value) {
    pointer_ = value;
    ApplyCursor();
}

void Form1::ApplyCursor() {
    switch (pointer_) {
        case filelist::kPointerBusy:
            setCursor(Qt::WaitCursor);
            break;
        case filelist::kPointerHand:
            if (hasHandCursor_) {
                setCursor(handCursor_);
            } else {
                unsetCursor();
            }
            break;
        default:
            unsetCursor();
            break;
    }
}

void Form1::PointerMoved(QWidget* control) {
    if (pointer_ == filelist::kPointerBusy) return;
    const bool hand = control == pushButton1_ || control == pushButton2_ ||
                      control == pushButton4_ || control == pushButton6_ ||
                      control == pushButton7_ || control == check6_;
    SetPointer(hand ? filelist::kPointerHand : filelist::kPointerDefault);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        auto* w = qobject_cast<QWidget*>(watched);
        auto* move = static_cast<QMouseEvent*>(event);
        if (w && (w == this || w->window() == this)) {
            // Only the innermost enabled control under the pointer handles the
            // move; the event may still travel on to its containers.
            const QPoint at = w->mapTo(this, move->position().toPoint());
            QWidget* target = childAt(at);
            while (target && target != this && !target->isEnabled())
                target = target->parentWidget();
            while (target && target != this && target != list_ && target != progressBar1_ &&
                   target != pushButton1_ && target != pushButton2_ && target != pushButton4_ &&
                   target != pushButton6_ && target != pushButton7_ && target != frame1_ &&
                   target != frame2_ && target != option1_ && target != option2_ &&
                   target != option3_ && target != option4_ && target != check6_) {
                target = target->parentWidget();
            }
            if (!target) target = this;
            if (target == w) PointerMoved(w);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::closeEvent(QCloseEvent* event) {
    // Nothing is asked or saved; a command that is yielding does not resume.
    closed_ = true;
    event->accept();
}

template <class F>
void Form1::RunCommand(F&& command) {
    try {
        std::forward<F>(command)();
    } catch (const platform::ProcedureAborted&) {
        // The window was closed while the command yielded.
    }
}

template <class F>
void Form1::Untrapped(F&& handler) {
    try {
        RunCommand(std::forward<F>(handler));
    } catch (...) {
        services_.boxes.MsgBox(platform::DescribeCurrentException(),
                               platform::kOkOnly + platform::kExclamation);
    }
}

int Form1::ItemCount() const { return list_->Count(); }
std::string Form1::ItemText(int index) const { return list_->ItemText(index); }
bool Form1::Option4() const { return option4_->isChecked(); }
bool Form1::Option1() const { return option1_->isChecked(); }

int Form1::Check6() const {
    switch (check6_->checkState()) {
        case Qt::Unchecked:
            return 0;
        case Qt::PartiallyChecked:
            return 2;
        default:
            return 1;
    }
}

void Form1::SetProgressValue(double value) {
    const double clamped = std::min(100.0, std::max(0.0, value));
    progressBar1_->setValue(static_cast<int>(std::lround(clamped)));
}

void Form1::SetProgressText(const std::string& text) {
    // The bar's format treats "%" as a placeholder.
    QString format = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    format.replace(QLatin1Char('%'), QStringLiteral("%%"));
    progressBar1_->setFormat(format);
}

void Form1::PushButton1_Click() {
    filelist::AddFilesFromOpenDialog(*list_, services_.openDialog, services_.boxes);
}

void Form1::PushButton2_Click() {
    // A press while a run yields to the message loop is ignored.
    if (importing_) return;
    importing_ = true;
    RunCommand([&] {
        engine::RunImport(*this, engine::ImportServices{services_.hosts, services_.boxes, *pump_});
    });
    importing_ = false;
}

void Form1::PushButton4_Click() {
    RunCommand([&] { filelist::AddAllFilesInFolder(*fill_); });
}

void Form1::PushButton6_Click() {
    platform::ErrorTrap t(services_.boxes, kClearListTag);
    t.At(100);
    if (t.TestHere([&] { return pointer_ != filelist::kPointerBusy; })) {
        t.Run([&] { list_->ClearItems(); });
    }
}

void Form1::PushButton7_Click() {
    RunCommand([&] { filelist::LoadSampleFiles(*fill_); });
}

void Form1::Option1_Click() {
    settings_.SaveSetting("Option1", platform::BoolText(option1_->isChecked()));
    settings_.SaveSetting("Option2", platform::BoolText(option2_->isChecked()));
}

void Form1::Option3_Click() {
    settings_.SaveSetting("Option3", platform::BoolText(option3_->isChecked()));
    settings_.SaveSetting("Option4", platform::BoolText(option4_->isChecked()));
    const bool enable = option4_->isChecked();
    option1_->setEnabled(enable);
    option2_->setEnabled(enable);
    frame2_->setEnabled(enable);
}

void Form1::Check6_Click() { settings_.SaveSetting("Check6", std::to_string(Check6())); }

}  // namespace shell
