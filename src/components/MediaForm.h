// The "Insert Media" prompt and the search for the drive that holds the
// medium of a catalogued disk. A disk is found by its label and serial
// wherever the medium is mounted; a removable medium that is not there is
// asked for.
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class TDiskAnimation;
class TTreeNode;

class TMediaForm final : public QDialog {
    Q_OBJECT
public:
    explicit TMediaForm(QWidget* parent = nullptr);

    // Whether the Manual Select button is offered.
    bool ShowManual = false;

    QLabel* NameLabel;
    QLabel* TypeLabel;
    QPushButton* OKButton;
    QPushButton* CancelButton;
    QPushButton* ManualButton; // modal result 7
    TDiskAnimation* Animation;

    static constexpr int kManualResult = 7;
    static constexpr int kWidth = 340;
    static constexpr int kButtonWidth = 90;

public slots:
    void reject() override; // Esc presses Cancel

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LayoutButtons();
};

// Runs the media prompt modally and returns its modal result. Tests install
// their own to answer it; an empty function restores exec().
using TMediaFormRunner = std::function<int(TMediaForm& form)>;
void SetMediaFormRunner(TMediaFormRunner runner);

// Finds the drive (its root) that holds the medium of the node's disk and,
// for removable media, asks for it. Returns true when the user chose Manual
// Select (also for a non-removable medium not found, when allowManual).
// drive stays empty when no drive was found. Without ask nothing is shown:
// no message and no prompt for a removable medium.
bool FindMediaDrive(TTreeNode* node, QString& drive, bool allowManual, bool ask);
