/*
 * Implements the message-box service on Qt. A style number is split into an icon, a button set and
 * a default button. The box runs modally, and the clicked button is mapped back to its answer
 * number. CR and CR LF breaks are turned into LF first, and an empty title falls back to the
 * application title.
 */
#include "qt_message_box.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace platform {

std::string DisplayLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR LF pair becomes one LF and a lone CR also becomes one, e.g. "a\r\n\r\nb" gives
        // "a\n\nb".
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

int QtMessageBoxService::MsgBox(const std::string& text, int style, const std::string& title) {
    QMessageBox box(parent_);
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(DisplayLineBreaks(text)));
    box.setWindowTitle(QString::fromStdString(CaptionFor(title)));

    // The icon sits in bits 4 to 6; e.g. kExclamation + kYesNo = 52 masks to 48, a warning icon.
    switch (style & 0x70) {
        case 16:
            box.setIcon(QMessageBox::Critical);
            break;
        case 32:
            box.setIcon(QMessageBox::Question);
            break;
        case 48:
            box.setIcon(QMessageBox::Warning);
            break;
        case 64:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            box.setIcon(QMessageBox::NoIcon);
            break;
    }

    struct Choice {
        QMessageBox::StandardButton button;
        int answer;
    };
    std::vector<Choice> choices;
    QMessageBox::StandardButton escape = QMessageBox::NoButton;
    // The low three bits pick the buttons; any value not listed, including 2, gives OK only.
    switch (style & 0x7) {
        case 1:
            choices = {{QMessageBox::Ok, kOk}, {QMessageBox::Cancel, 2}};
            escape = QMessageBox::Cancel;
            break;
        case 3:
            choices = {{QMessageBox::Yes, kYes}, {QMessageBox::No, kNo}, {QMessageBox::Cancel, 2}};
            escape = QMessageBox::Cancel;
            break;
        case 4:
            choices = {{QMessageBox::Yes, kYes}, {QMessageBox::No, kNo}};
            escape = QMessageBox::No;
            break;
        case 5:
            choices = {{QMessageBox::Retry, 4}, {QMessageBox::Cancel, 2}};
            escape = QMessageBox::Cancel;
            break;
        default:
            choices = {{QMessageBox::Ok, kOk}};
            escape = QMessageBox::Ok;
            break;
    }
    for (const Choice& c : choices) box.addButton(c.button);
    box.setEscapeButton(escape);
    // Bits 8 and 9 give the default button's position; e.g. 256 with Yes/No picks No, and a
    // position past the last button falls back to the first.
    size_t defaultIndex = static_cast<size_t>((style >> 8) & 0x3);
    if (defaultIndex >= choices.size()) defaultIndex = 0;
    box.setDefaultButton(choices[defaultIndex].button);

    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const Choice& c : choices) {
        // box.button returns the button that addButton created for that standard button, so the
        // pointer comparison finds the answer.
        if (clicked && clicked == box.button(c.button)) return c.answer;
    }
    // Closed without a button: the escape button's answer.
    for (const Choice& c : choices) {
        if (c.button == escape) return c.answer;
    }
    return kOk;
}

std::optional<std::string> QtMessageBoxService::InputBox(const std::string& prompt,
                                                         const std::string& title,
                                                         const std::string& defaultText) {
    bool ok = false;
    QString answer =
        QInputDialog::getText(parent_, QString::fromStdString(CaptionFor(title)),
                              QString::fromStdString(DisplayLineBreaks(prompt)), QLineEdit::Normal,
                              QString::fromStdString(defaultText), &ok);
    // A cancelled prompt gives nullopt, while OK on empty text gives an empty string.
    if (!ok) return std::nullopt;
    return answer.toStdString();
}

}  // namespace platform
