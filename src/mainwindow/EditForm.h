// The one-line name-entry dialog: a new catalog's name, a disk's new name.
// The caller sets the caption, the prompt and the proposed text, shows it
// modally and reads TextEdit after OK.
//
// A name is never empty or blank: OK stays disabled until the text holds
// something other than spaces, and the text is trimmed when accepted.
#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class TEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TEditForm(QWidget* parent = nullptr);
    ~TEditForm() override;

    QLabel* TextLabel;
    QLineEdit* TextEdit;
    QPushButton* OKButton;
    QPushButton* CancelButton;

    // Sets caption, prompt and text, shows the dialog modally: the entered
    // name after OK, nothing after Cancel.
    std::optional<QString> Execute(const QString& caption, const QString& prompt,
                                   const QString& text);

    // The longest name the dialog takes, in characters.
    static constexpr int MaxNameLength = 255;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateOK();
};

// The program's one instance, made at start-up (see EnsureEditForm).
extern TEditForm* EditForm;
// EditForm, made first when it does not exist yet.
TEditForm* EnsureEditForm();
