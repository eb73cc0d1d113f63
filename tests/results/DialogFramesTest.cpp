// Every dialog of the program closes on Esc; one whose controls have one right size can
// be neither resized nor maximised (a maximised form was a grey screen with
// its controls in a corner); one with lists to enlarge keeps a minimum its
// controls fit in.
#include "components/MediaForm.h"
#include "mainwindow/AboutForms.h"
#include "mainwindow/CatManagerForm.h"
#include "mainwindow/CategoriesForm.h"
#include "mainwindow/EditForm.h"
#include "mainwindow/MainFormTestSupport.h"
#include "mainwindow/OptionsForm.h"
#include "mainwindow/PropertiesForm.h"
#include "mainwindow/WizardForm.h"
#include "platform/gui/WidgetMessages.h"
#include "results/ColumnsSetup.h"
#include "results/RepSettingsForm.h"
#include "results/ReportGenForm.h"
#include "scanner/AddDiskForm.h"
#include "scanner/BrowseFolderForm.h"
#include "scanner/CheckFilesForm.h"
#include "scanner/DescAssistForm.h"
#include "scanner/DiskSelectForm.h"
#include "scanner/ExportDescForm.h"
#include "scanner/ImportForm.h"
#include "scanner/SerialAskForm.h"

#include <QApplication>
#include <QLayout>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

class DialogFramesTest : public TMainFormTest {
protected:
    void SetUp() override {
        TMainFormTest::SetUp();
        // Runs after the base set-up, so every test below starts from the form state
        // TMainFormTest::SetUp prepared, with this marker written on top of it.
        WriteRevisionMarker();
    }
};

using TMake = std::function<std::unique_ptr<QDialog>(TMainForm&)>;

// Each table entry is a factory rather than a dialog, so a dialog is built only on its own loop
// turn, with the main form as parent, and is destroyed when that turn's unique_ptr goes out of
// scope.
template <class T> TMake Make() {
    return [](TMainForm& main) { return std::make_unique<T>(&main); };
}

// Processing events after show() lets the layout and window geometry settle before any size is
// read.
void Show(QDialog& dialog) {
    dialog.show();
    QApplication::processEvents();
}

// Esc closes a dialog as its Cancel or Close does, wherever the focus is.
void ExpectEscCloses(QDialog& dialog, const char* name) {
    // The dialog is activated first so the key reaches it; when no child holds the focus, the key
    // goes to the dialog itself, so the check runs either way.
    dialog.activateWindow();
    QWidget* focus = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
    QTest::keyClick(focus, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(dialog.isVisible()) << name;
}

// Equal minimum and maximum sizes keep the window manager from resizing it, and the size equal to
// the minimum shows it was not opened larger than that.
void ExpectFixed(const QDialog& dialog, const char* name) {
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << name;
    EXPECT_EQ(dialog.size(), dialog.minimumSize()) << name;
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint) << name;
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint) << name;
    // Its controls get what they ask for.
    if (const QLayout* layout = dialog.layout()) {
        // The fixed size must still hold the layout's own minimum, so no control is squeezed below
        // what it asks for.
        EXPECT_GE(dialog.width(), layout->totalMinimumSize().width()) << name;
        EXPECT_GE(dialog.height(), layout->totalMinimumSize().height()) << name;
    }
}

} // namespace

TEST_F(DialogFramesTest, FixedDialogsCannotBeResizedOrMaximised) {
    TMainForm& main = MakeForm();
    // The options form is kept outside the table because the wizard is built with a pointer to it;
    // "Program Settings" must therefore come before "Quick-Setup Wizard", or options.get() is
    // still null when the wizard is made.
    std::unique_ptr<TOptionsForm> options;
    const std::pair<const char*, TMake> dialogs[] = {
        {"Insert Media", Make<TMediaForm>()},
        {"Properties", Make<TPropertiesForm>()},
        {"Tip of the Day", Make<TTipsDialog>()},
        {"About", Make<TAboutDlg>()},
        {"Program Settings",
         [&](TMainForm& m) {
             // This entry stores the form in options and returns an empty pointer; the loop then
             // shows options.get() in its place.
             options = std::make_unique<TOptionsForm>(SettingsStore(), &m);
             return std::unique_ptr<QDialog>();
         }},
        {"Quick-Setup Wizard",
         [&](TMainForm& m) {
             return std::make_unique<TWizardForm>(SettingsStore(), options.get(), &m);
         }},
        {"New Catalog (name entry)", Make<TEditForm>()},
        {"Rename Category", Make<TRenameForm>()},
        {"Report Generator", Make<TReportGenForm>()},
        {"Report Settings", Make<TRepSettingsForm>()},
        {"Add New Disk", Make<TAddDiskForm>()},
        {"Change Serial Number?", Make<TSerialAskForm>()},
        {"Exporting Descriptions", Make<TExportDescForm>()},
    };
    for (const auto& [name, make] : dialogs) {
        std::unique_ptr<QDialog> dialog = make(main);
        // An empty pointer from a factory marks the options form entry.
        QDialog* shown = dialog ? dialog.get() : options.get();
        Show(*shown);
        ExpectFixed(*shown, name);
        // The wizard asks before it drops its changes.
        m_messages.Fallback = [](const TMessageRequest&) { return int(mrYes); };
        ExpectEscCloses(*shown, name);
    }
}

TEST_F(DialogFramesTest, ResizableDialogsKeepAMinimumTheirControlsFit) {
    TMainForm& main = MakeForm();
    const std::pair<const char*, TMake> dialogs[] = {
        {"Advanced Disk Information", Make<TAdvDiskForm>()},
        {"Categories", Make<TCategoriesForm>()},
        {"Set Category and Flags", Make<TSetCatForm>()},
        {"Catalog Manager", [](TMainForm& m) { return std::make_unique<TCatManagerForm>(m, &m); }},
        {"Columns Setup", Make<TColumnsForm>()},
        {"Check Files", Make<TCheckFilesForm>()},
        {"Import", Make<TImportForm>()},
        {"Browse for Folder", Make<TBrowseFolderForm>()},
        {"Disk chooser", Make<TDiskSelectForm>()},
        {"Description Assistant", Make<TDescAssistForm>()},
    };
    for (const auto& [name, make] : dialogs) {
        std::unique_ptr<QDialog> dialog = make(main);
        Show(*dialog);
        // The minimum is read after the dialog is shown, once the layout has set it.
        const QSize minimum = dialog->minimumSize();
        ASSERT_NE(dialog->layout(), nullptr) << name;
        // The minimum must be exactly the layout's, not a fixed number that could drift from what
        // the controls need.
        EXPECT_EQ(minimum, dialog->layout()->totalMinimumSize()) << name;
        // More than 100 pixels each way rules out a minimum that collapsed to nearly nothing.
        EXPECT_GT(minimum.width(), 100) << name;
        EXPECT_GT(minimum.height(), 100) << name;
        // A maximum wider than the current width shows the dialog can still grow.
        EXPECT_GT(dialog->maximumSize().width(), dialog->width()) << name;
        // Made as small as it goes, it stops at the minimum.
        dialog->resize(10, 10);
        EXPECT_EQ(dialog->size(), minimum) << name;
        ExpectEscCloses(*dialog, name);
    }
}

TEST_F(DialogFramesTest, MessageBoxesCannotBeResizedOrMaximised) {
    TWidgetMessages messages;
    TMessageRequest request;
    request.Text = QStringLiteral("Remove all items from the user list?");
    request.Caption = QStringLiteral("Delete all items");
    request.Icon = TMsgIcon::Question;
    request.Buttons = mbYes | mbNo;
    bool checked = false;
    // messages.Show blocks in a modal loop, so a zero-delay timer is what runs the check while the
    // box is up; done(No) ends that loop so Show returns. If the ASSERT fails, only the lambda
    // returns, checked stays false and the final expectation fails.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        ExpectFixed(*box, "message box");
        checked = true;
        box->done(QMessageBox::No);
    });
    messages.Show(request);
    EXPECT_TRUE(checked);
}
