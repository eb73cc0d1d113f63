// "Change Serial Number?": asked before a disk whose serial number is
// already in the catalog is scanned. Result 6 means change it, 7 leave it.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class TSerialAskForm final : public QDialog {
    Q_OBJECT
public:
    explicit TSerialAskForm(QWidget* parent = nullptr);

    QLabel* TextLabel;
    QLabel* Image;
    QPushButton* YesButton;
    QPushButton* NoButton;
    QCheckBox* DontAskCheck;

    void FormShow();
    // The buttons' handlers: close with 6 or 7. "Don't ask again" takes
    // effect only with Yes, the answer it promises to repeat.
    void YesButtonClick();
    void NoButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
};
