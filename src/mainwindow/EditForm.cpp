/*
 * Builds the shared one-line name dialog on first use and runs it. Execute fills in the caption,
 * prompt and text, then blocks in exec() until the user presses OK or Cancel. UpdateOK keeps OK
 * enabled only while the text holds something other than spaces. accept() trims the text before
 * closing, so Execute returns the trimmed name. The destructor clears the global pointer, so a
 * later EnsureEditForm builds a new dialog.
 */
#include "mainwindow/EditForm.h"

#include "platform/gui/WindowPlaces.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Null until EnsureEditForm first runs, and null again once that instance is destroyed.
TEditForm* EditForm = nullptr;

TEditForm* EnsureEditForm() {
    if (!EditForm) EditForm = new TEditForm();
    return EditForm;
}

TEditForm::TEditForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("EditForm"));
    TextLabel = new QLabel(this);
    TextLabel->setTextFormat(Qt::PlainText); // names may hold "<"
    TextEdit = new QLineEdit(this);
    // QLineEdit cuts typed or pasted text at MaxNameLength characters.
    TextEdit->setMaxLength(MaxNameLength);
    TextLabel->setBuddy(TextEdit);
    auto* buttons = new QDialogButtonBox(this);
    OKButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    CancelButton = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    OKButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &TEditForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TEditForm::reject);
    connect(TextEdit, &QLineEdit::textChanged, this, &TEditForm::UpdateOK);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TextLabel);
    layout->addWidget(TextEdit);
    layout->addWidget(buttons);
    // Room for a long name; the dialog's size follows its contents.
    TextEdit->setMinimumWidth(300);
    // Run once here so that OK starts disabled when the field is empty, before any textChanged
    // signal has fired.
    UpdateOK();
    MakeFixedSize(this);
    setProperty("HelpContext", 11031); // F1 and What's This: the manual's topic
}

TEditForm::~TEditForm() {
    if (EditForm == this) EditForm = nullptr;
}

void TEditForm::UpdateOK() {
    OKButton->setEnabled(!TextEdit->text().trimmed().isEmpty());
}

void TEditForm::accept() {
    // This check also covers routes to accept() that do not go through the button, so blank text
    // keeps the dialog open.
    if (TextEdit->text().trimmed().isEmpty()) return;
    TextEdit->setText(TextEdit->text().trimmed());
    QDialog::accept();
}

void TEditForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // On every show, the field takes focus with all its text selected, so typing replaces the
    // proposed name.
    TextEdit->setFocus();
    TextEdit->selectAll();
}

std::optional<QString> TEditForm::Execute(const QString& caption, const QString& prompt,
                                          const QString& text) {
    setWindowTitle(caption);
    TextLabel->setText(prompt);
    TextEdit->setText(text);
    // Cancel, Escape and closing the window all return nullopt; only an accepted dialog yields the
    // trimmed text.
    if (exec() != QDialog::Accepted) return std::nullopt;
    return TextEdit->text();
}
