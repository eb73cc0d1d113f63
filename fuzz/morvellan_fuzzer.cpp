// fuzz-libs: cartovane_scanner
// Old Morvellan databases are read as they come: the four readers and the
// whole import must take any bytes without crashing, hanging or holding
// more than their bounds allow. The input is the four files one after
// another, separated by "MRVL" (disks, comments, descriptions, files).
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "scanner/CatalogAccess.h"
#include "scanner/MorvellanImport.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace morvellan;

namespace {

void Write(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> files;
    {
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = bytes.indexOf("MRVL", from);
            files << bytes.mid(from, at < 0 ? -1 : at - from);
            if (at < 0 || files.size() == 4) break;
            from = at + 4;
        }
        while (files.size() < 4)
            files << QByteArray();
    }

    for (qsizetype i = 0; i + kDiskRecordSize <= files[0].size(); i += kDiskRecordSize)
        DecodeDisk(files[0].constData() + i);
    for (qsizetype i = 0; i + kFileRecordSize <= files[3].size(); i += kFileRecordSize)
        DecodeFile(files[3].constData() + i);
    QBuffer cmt(&files[1]);
    cmt.open(QIODevice::ReadOnly);
    const TComments comments = ReadComments(cmt);
    for (const auto& c : comments.Disks)
        if (c.second.size() > kMaxCommentLine) __builtin_trap();
    QBuffer fds(&files[2]);
    fds.open(QIODevice::ReadOnly);
    for (const auto& [key, text] : ReadDescriptions(fds))
        if (text.size() > kMaxDescriptionText) __builtin_trap();

    QTemporaryDir dir;
    if (!dir.isValid()) return 0;
    Write(dir.filePath("DB.DSK"), files[0]);
    Write(dir.filePath("DB.CMT"), files[1]);
    Write(dir.filePath("db.fds"), files[2]);
    Write(dir.filePath("Db.Fil"), files[3]);
    CheckDatabase(dir.filePath("DB.DSK"));
    TTreeNodes tree;
    if (TTreeNode* catalog = ImportDatabase(tree, dir.filePath("DB.DSK"))) {
        if (!tree.IsConsistent()) __builtin_trap();
        auto* record = static_cast<TCatalogRecord*>(catalog->Data);
        while (catalog->Count() > 0)
            scan::FreeBuiltSubtree(catalog->Item(catalog->Count() - 1));
        FreeCatalogRecord(record);
        catalog->Data = nullptr;
    }
    return 0;
}
