/*
 * Tests two dialogs. The first is the description-export form, whose limit controls follow the
 * chosen format and whose Options() reports only the limits that apply. The second is the import
 * form, which lists database files in a folder and judges the one chosen. Both are driven through
 * their widgets.
 */
#include "ScanTestSupport.h"

#include "scanner/ExportDescForm.h"
#include "scanner/ImportForm.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

TEST(ExportDescForm, LimitsApplyOnlyToTheFormatsThatHaveThem) {
    TExportDescForm form;
    // FormShow sets the defaults checked below.
    form.FormShow();
    EXPECT_TRUE(form.DescriptIonCheck->isChecked());
    EXPECT_TRUE(form.KeepDescCheck->isChecked());
    EXPECT_FALSE(form.SubfoldersCheck->isChecked());
    EXPECT_FALSE(form.LimitLineLength->isEnabled());
    EXPECT_FALSE(form.MaxLines->isEnabled());

    form.FilesBbsCheck->setChecked(true);
    EXPECT_TRUE(form.LimitLineLength->isEnabled());
    EXPECT_FALSE(form.MaxChars->isEnabled());
    // MaxChars follows the LimitLineLength check, while MaxLines stays disabled because its own
    // check is off.
    form.LimitLineLength->setChecked(true);
    form.MaxChars->setValue(30);
    EXPECT_TRUE(form.MaxChars->isEnabled());
    EXPECT_FALSE(form.MaxLines->isEnabled());
    TExportOptions o = form.Options();
    EXPECT_EQ(o.Format, TExportFormat::FilesBbs);
    EXPECT_TRUE(o.LimitLineLength);
    EXPECT_EQ(o.MaxChars, 30);
    EXPECT_FALSE(o.LimitNumberLines);

    // Back to DESCRIPT.ION: the checked limit no longer applies.
    form.DescriptIonCheck->setChecked(true);
    EXPECT_FALSE(form.MaxChars->isEnabled());
    // Options() drops the limit even though its check is still set.
    EXPECT_FALSE(form.Options().LimitLineLength);
    EXPECT_FALSE(form.PropertiesBtn->isEnabled()); // no properties dialog here
}

TEST(ImportForm, ListsDatabasesWhateverTheirCaseAndChecksTheChosenOne) {
    TTestDir dir;
    // Three 39-byte records of zeros; the form reports 3 disks for this 117-byte file.
    QByteArray disks(39 * 3, '\0');
    dir.Write("GOOD.DSK", disks);
    dir.Write("GOOD.CMT", "\xEB My database\r\n");
    // odd.dsk is one byte longer than three records; it is listed, but the form does not accept
    // it.
    dir.Write("odd.dsk", disks + "x");
    dir.Write("odd.cmt", "\xEB Odd\r\n");
    dir.Write("notes.txt", "x");
    TImportForm form;
    form.SetListFolder(dir.Path() + "/");
    // Both .dsk files are listed whatever the case of the extension; notes.txt is not.
    ASSERT_EQ(form.FileListBox->count(), 2);
    EXPECT_EQ(form.FileListBox->item(0)->text(), "GOOD.DSK");
    EXPECT_EQ(form.FileListBox->item(1)->text(), "odd.dsk");
    // Nothing is selected until a row is chosen, so OK stays disabled.
    EXPECT_EQ(form.DBName->text(), "(no database selected)");
    EXPECT_FALSE(form.OKBtn->isEnabled());

    form.FileListBox->setCurrentRow(0);
    EXPECT_EQ(form.DBName->text(), "My database");
    EXPECT_EQ(form.DisksLabel->text(), "Disks in database: 3");
    EXPECT_TRUE(form.OKBtn->isEnabled());
    EXPECT_EQ(form.SelectedFile(), dir.File("GOOD.DSK"));

    form.FileListBox->setCurrentRow(1);
    EXPECT_EQ(form.DBName->text(), "(not Morvellan database)");
    EXPECT_TRUE(form.DisksLabel->text().isEmpty());
    EXPECT_FALSE(form.OKBtn->isEnabled());

    // An empty folder path clears the list.
    form.SetListFolder(QString());
    EXPECT_EQ(form.FileListBox->count(), 0);
}
