// A main window over a private registry file, settings store and data folder,
// with scripted messages, and small catalog files written through the writer.
#pragma once

#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/CatalogWriter.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainWindowHooks.h"
#include "platform/Registry.h"
#include "settings/Settings.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"

#include <QAbstractItemView>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

// Writes a catalog: disk "Disk one" with the files readme.txt and big.bin and
// the folders Alpha (file a1, subfolders Alpha-sub with Deep, Alpha-empty),
// Beta (files b1, b2) and Gamma. Returns the file name.
inline QString WriteSampleCatalog(const QString& fileName, const std::string& name = "Sample") {
    const TCatalogHooks saved = CatalogHooks();
    TTreeNodes tree;
    CatalogHooks() = TCatalogHooks{};
    CatalogHooks().Tree = &tree;
    auto addFolder = [&](TTreeNode* parent, const std::string& text, TTreeNode* disk) {
        TFolderRecord* f = NewFolderRecord();
        f->Attributes = 0x10;
        TTreeNode* node = tree.AddChild(parent, text, f);
        f->Node = node;
        f->DiskNode = disk;
        return node;
    };
    auto addFile = [](TTreeNode* owner, const std::string& text, int32_t size, uint8_t attributes) {
        TFileRecord* f = NewFileRecord(text);
        f->Node = owner;
        f->Size = size;
        f->Attributes = attributes;
        TFileRecord** link = &owner->Data->Next;
        while (*link)
            link = &(*link)->Next;
        *link = f;
        if (ItemKind(owner->Data->KindFlags) == ikDisk)
            ++static_cast<TDiskRecord*>(owner->Data)->FileCount;
        else
            ++static_cast<TFolderRecord*>(owner->Data)->FileCount;
    };
    TCatalogRecord* cat = NewCatalogRecord();
    cat->Modified = 1;
    TTreeNode* catNode = tree.AddChild(nullptr, name, cat);
    cat->Node = catNode;
    TDiskRecord* disk = NewDiskRecord();
    disk->BytesPerSector = 512;
    disk->SectorsPerCluster = 8;
    disk->TotalClusters = 1000;
    disk->FreeClusters = 400;
    disk->VolumeLabel.Assign("LABEL");
    TTreeNode* diskNode = tree.AddChild(catNode, "Disk one", disk);
    disk->Node = diskNode;
    addFile(diskNode, "readme.txt", 1200, 0x20);
    addFile(diskNode, "big.bin", 5000000, 0x21);
    TTreeNode* alpha = addFolder(diskNode, "Alpha", diskNode);
    addFile(alpha, "a1.doc", 10, 0x20);
    TTreeNode* sub = addFolder(alpha, "Alpha-sub", diskNode);
    addFolder(sub, "Deep", diskNode);
    addFolder(alpha, "Alpha-empty", diskNode);
    TTreeNode* beta = addFolder(diskNode, "Beta", diskNode);
    addFile(beta, "b1", 1, 0);
    addFile(beta, "b2", 2, 0);
    addFolder(diskNode, "Gamma", diskNode);
    WriteCatalogFile(catNode, fileName, false);
    DeleteCatalogNode(catNode);
    CatalogHooks() = saved;
    return fileName;
}

// The editor of the label being edited in view, nullptr when none is.
inline QLineEdit* LabelEditor(QAbstractItemView* view) {
    for (QLineEdit* editor : view->viewport()->findChildren<QLineEdit*>())
        if (editor->isVisible()) return editor;
    return nullptr;
}

// Types text over the label being edited in view and ends the edit with key
// (Enter accepts, Esc cancels), as the user does; false when no label is
// being edited there.
inline bool TypeLabel(QAbstractItemView* view, const QString& text, Qt::Key end = Qt::Key_Return) {
    QLineEdit* editor = LabelEditor(view);
    if (!editor) return false;
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, end);
    QCoreApplication::processEvents();
    return true;
}

class TMainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetRegistryFile(m_dir.File(QStringLiteral("registry.conf")));
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.File(QStringLiteral("data"))));
        m_store = std::make_unique<TSettingsStore>(RegistryFile());
        SetSettingsStore(m_store.get());
    }
    void TearDown() override {
        m_form.reset();
        MainWindowHooks() = TMainWindowHooks{};
        SetSettingsStore(nullptr);
        SetRegistryFile({});
        qputenv("XDG_DATA_HOME", m_savedDataHome);
    }

    // Marks the settings as written by this revision, so that no wizard runs.
    void WriteRevisionMarker(uint8_t marker = SettingsRevision) {
        TRegistryEx reg;
        reg.OpenKey(QString::fromLatin1(SettingsKey), true);
        reg.WriteBinaryData(QStringLiteral("RevisionMarker"), &marker, 1);
        reg.Flush();
    }

    // Creates and shows the window and runs its first idle pass.
    TMainForm& MakeForm(const QStringList& commandLine = {}, bool firstIdle = true) {
        m_form = std::make_unique<TMainForm>(commandLine);
        m_form->show();
        if (firstIdle) m_form->AppIdle();
        return *m_form;
    }

    QString Cell(int row, int column) {
        int image = -1, param = 0, state = 0, indent = 0;
        QString text;
        m_form->ListViewVMGetItemInfo(m_form->ListView, row, column, vmText, image, param, state,
                                      indent, text);
        return text;
    }
    QStringList Column(int column) {
        QStringList texts;
        for (int row = 0; row < m_form->ListView->ItemCount(); ++row)
            texts << Cell(row, column);
        return texts;
    }
    TTreeNode* Child(TTreeNode* node, const std::string& text) {
        for (TTreeNode* child : node->Children())
            if (child->Text() == text) return child;
        return nullptr;
    }

    TTestDir m_dir;
    TScriptedMessages m_messages;
    std::unique_ptr<TSettingsStore> m_store;
    std::unique_ptr<TMainForm> m_form;
    QByteArray m_savedDataHome;
};
