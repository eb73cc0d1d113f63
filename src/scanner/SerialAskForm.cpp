/*
 * Builds the fixed-size question box that asks whether a disk's serial number may be changed, and
 * turns its two buttons into the dialog results 6 and 7. Each time the box is shown, the "don't
 * ask" box is cleared and focus goes to Yes. Only Yes with that box checked writes to the settings
 * store.
 */
#include "scanner/SerialAskForm.h"

#include "platform/gui/WindowPlaces.h"
#include "settings/Settings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TSerialAskForm::TSerialAskForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Change Serial Number?"));
    setProperty("HelpContext", 11080); // F1 and What's This: the manual's topic
    // Each '\r' in the text becomes a line break. The doubled one leaves an empty line between the
    // two paragraphs.
    TextLabel = new QLabel(
        QStringLiteral(
            "Program has found another disk already in the catalog with the same serial number "
            "as the current disk. If this disk is not the same, program can change serial number "
            "and current disk will be recognized in the future.\r\rMay program try to change "
            "disk serial number?")
            .replace(QLatin1Char('\r'), QLatin1Char('\n')),
        this);
    TextLabel->setWordWrap(true);
    TextLabel->setMinimumWidth(360);
    Image = new QLabel(this);
    Image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    Image->setAlignment(Qt::AlignTop);
    YesButton = new QPushButton(QStringLiteral("Yes, change it"), this);
    NoButton = new QPushButton(QStringLiteral("No, leave it as is"), this);
    // Pressing Enter answers Yes.
    YesButton->setDefault(true);
    DontAskCheck = new QCheckBox(
        QStringLiteral("Don't ask this question again, always change serial number"), this);

    auto* top = new QHBoxLayout;
    top->addWidget(Image);
    top->addWidget(TextLabel, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(YesButton);
    buttons->addWidget(NoButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DontAskCheck);
    layout->addLayout(buttons);

    connect(YesButton, &QPushButton::clicked, this, &TSerialAskForm::YesButtonClick);
    connect(NoButton, &QPushButton::clicked, this, &TSerialAskForm::NoButtonClick);
    MakeFixedSize(this);
}

void TSerialAskForm::FormShow() {
    // Runs on every show, so a tick left from an earlier question never carries over to the next
    // one.
    DontAskCheck->setChecked(false);
    YesButton->setFocus();
}

void TSerialAskForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TSerialAskForm::YesButtonClick() {
    // Turning off AskBeforeSerialChange is what the box's "always change" means, and it is written
    // only on this path.
    if (DontAskCheck->isChecked()) SettingsStore().Edit().AskBeforeSerialChange = false;
    // Result 6 tells the caller to change the serial number.
    done(6);
}

void TSerialAskForm::NoButtonClick() {
    // The box promises "always change": after a No that would change serial
    // numbers from now on without asking, the opposite of the answer.
    done(7);
}
