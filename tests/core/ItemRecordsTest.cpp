#include "core/ItemRecords.h"
#include "core/RecordCodec.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(ItemRecords, KindAndFlags) {
    // 0x24 reads as the catalog kind and carries kfInScope, but not ikDisk, kfVirtual or
    // kfListBlock.
    EXPECT_EQ(ItemKind(0x24), ikCatalog);
    EXPECT_TRUE(ItemKindIs(0x24, ikCatalog));
    EXPECT_FALSE(ItemKindIs(0x24, ikDisk));
    EXPECT_TRUE(ItemKindIs(0x24, kfInScope));
    // A mask of two flags that 0x24 lacks reads false.
    EXPECT_FALSE(ItemKindIs(0x24, kfVirtual | kfListBlock));

    TFolderRecord* f = NewFolderRecord();
    f->KindFlags = uint8_t(ikFolder | kfListBlock | kfArchive);
    // A kind value replaces the kind bits whatever On is, and the flag bits kfListBlock and
    // kfArchive are kept.
    SetItemKindOrFlag(f, ikDisk, false); // kind set whatever On says
    EXPECT_EQ(f->KindFlags, ikDisk | kfListBlock | kfArchive);
    SetItemKindOrFlag(f, kfListBlock, false); // clears only that bit
    EXPECT_EQ(f->KindFlags, ikDisk | kfArchive);
    // Several flags can be set in one call; the kind stays ikDisk.
    SetItemKindOrFlag(f, kfListBlock | kfDescribed, true);
    EXPECT_EQ(f->KindFlags, ikDisk | kfArchive | kfListBlock | kfDescribed);
    FreeFolderRecord(f);
}

TEST(ItemRecords, BuildersSetEveryField) {
    TCatalogRecord* c = NewCatalogRecord();
    EXPECT_EQ(c->KindFlags, ikCatalog); // a new catalog starts with 4
    TDiskRecord* d = NewDiskRecord();
    EXPECT_EQ(ItemKind(d->KindFlags), ikDisk);
    TFileRecord* r = NewFileRecord("Readme.txt");
    // Every record kind starts with all three list slots marked as in no list.
    for (TItemHeader* h : std::initializer_list<TItemHeader*>{c, d, r})
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(h->ListSlots[s], NoListSlot);
    EXPECT_EQ(r->Name(), "Readme.txt");
    // The name is stored with a terminating NUL right after its NameLength bytes.
    EXPECT_EQ(r->NameData()[r->NameLength], '\0');
    EXPECT_EQ(r->IconIndex, -1);
    FreeFileRecord(r);
    FreeDiskRecord(d);
    FreeCatalogRecord(c);
}

TEST(ItemRecords, FileRecordStaysSmall) {
    // Memory goal: at most 64 bytes per loaded file beyond its name.
    EXPECT_LE(sizeof(TFileRecord) + 1, 64u);
    // Even with an empty name, the allocation size is a whole multiple of the record's alignment.
    EXPECT_EQ(FileRecordBytes(0) % alignof(TFileRecord), 0u);
}

TEST(ItemRecords, NamesAreCutAtACharacterBoundary) {
    std::string name(254, 'a');
    // 254 'a' bytes plus a two-byte UTF-8 character make 256 bytes. Cutting at 255 would split the
    // character, so the whole character goes and 254 bytes remain.
    name += "\xC3\xA9"; // a two-byte character across the 255-byte limit
    TFileRecord* r = NewFileRecord(name);
    EXPECT_EQ(r->NameLength, 254);
    FreeFileRecord(r);

    TDiskRecord* d = NewDiskRecord();
    // A 40-byte label is longer than the label field allows, so it is cut to MaxVolumeLabelBytes.
    d->VolumeLabel.Assign(std::string(40, 'x'));
    EXPECT_EQ(d->VolumeLabel.Length, MaxVolumeLabelBytes);
    FreeDiskRecord(d);
}

TEST(ItemRecords, ListSlotLookups) {
    // A list longer than 32768 entries: the slot holds the index modulo 32768.
    std::vector<TItemHeader*> list(70000, nullptr);
    TFileRecord* r = NewFileRecord("x");
    list[65536 + 5] = r;
    // 65541 is stored as 65541 mod 32768 = 5. The lookup tries 5, 32773 and 65541 and finds the
    // record only at the last.
    r->ListSlots[slotSearch] = ListSlotFor(65536 + 5);
    auto at = [&](int i) { return list[size_t(i)]; };
    // All three candidates are below the list length of 70000, so the lookup reaches 65541.
    EXPECT_EQ(FindInList(r, slotSearch, int(list.size()), at), 65541);
    // A lookup never reads past the list's length.
    EXPECT_EQ(FindInList(r, slotSearch, 40000, at), -1);
    // Any slot with bit 15 set is absent, not only 0xFFFF.
    r->ListSlots[slotUserList] = 0x8000;
    // 0x8000 has bit 15 set, so the record counts as absent from that list.
    EXPECT_FALSE(InList(r, slotUserList));
    EXPECT_EQ(FindInList(r, slotUserList, int(list.size()), at), -1);
    FreeFileRecord(r);
}

TEST(ItemRecords, LargeFilesShowNegativeButReadUnsigned) {
    TFileRecord* r = NewFileRecord("big");
    // 3,000,000,000 is above the int32 maximum of 2,147,483,647, so Size holds a negative value.
    // FileSize reads the same bits back as unsigned.
    r->Size = int32_t(uint32_t(3'000'000'000u));
    EXPECT_LT(r->Size, 0);
    EXPECT_EQ(r->FileSize(), 3'000'000'000u);
    FreeFileRecord(r);
}

TEST(RecordCodec, FieldGroupsRoundTripLittleEndian) {
    TFileRecord* f = NewFileRecord("a");
    f->Attributes = 0x21;
    f->CreatedOrCrc = 0x11223344;
    f->Modified = 0x55667788;
    f->AccessedOrPackedSize = 0x99AABBCC;
    f->Size = -2;
    f->CategoryFlags = 0xE5;
    uint8_t buf[FileFieldsBytes];
    // The file group is 18 bytes: one attribute byte, four 32-bit little-endian fields, then one
    // category byte. Size -2 encodes as FE FF FF FF.
    EncodeFileFields(*f, buf);
    const uint8_t expect[FileFieldsBytes] = {0x21, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55,
                                             0xCC, 0xBB, 0xAA, 0x99, 0xFE, 0xFF, 0xFF, 0xFF, 0xE5};
    EXPECT_EQ(0, memcmp(buf, expect, sizeof buf));
    TFileRecord* g = NewFileRecord("b");
    DecodeFileFields(buf, *g);
    EXPECT_EQ(g->Size, -2);
    EXPECT_EQ(g->AccessedOrPackedSize, 0x99AABBCCu);
    FreeFileRecord(f);
    FreeFileRecord(g);

    TFolderRecord* a = NewFolderRecord();
    a->FileListOffset = 100;
    a->Size = 123456789012345;
    a->Accessed = 0xDEADBEEF;
    a->CategoryFlags = 7;
    uint8_t fb[FolderFieldsBytes];
    EncodeFolderFields(*a, fb);
    TFolderRecord* b = NewFolderRecord();
    DecodeFolderFields(fb, *b);
    EXPECT_EQ(b->FileListOffset, 100);
    // a never set FileListLength, and the decoded record reads -1 for it.
    EXPECT_EQ(b->FileListLength, -1);
    EXPECT_EQ(b->Size, 123456789012345);
    EXPECT_EQ(b->Accessed, 0xDEADBEEFu);
    EXPECT_EQ(b->CategoryFlags, 7);
    // CategoryFlags is encoded at byte 38 of the folder group.
    EXPECT_EQ(fb[38], 7);
    FreeFolderRecord(a);
    FreeFolderRecord(b);

    TDiskRecord* d = NewDiskRecord();
    d->MediaType = 10;
    d->TotalFolders = 65535;
    d->LastUpdated = 45000.5;
    d->SerialNumber = 0x1234ABCD;
    d->BlockLength = 77;
    d->DescriptionBytes = 9;
    uint8_t vb[VolumeDataBytes], lb[LocationHeaderBytes];
    EncodeVolumeData(*d, vb);
    EncodeLocationHeader(*d, lb);
    // The serial number sits little-endian at offset 42 of the volume data, and DescriptionBytes
    // at offset 20 of the location header.
    EXPECT_EQ(GetU32(vb + 42), 0x1234ABCDu);
    EXPECT_EQ(GetI32(lb + 20), 9);
    TDiskRecord* e = NewDiskRecord();
    DecodeVolumeData(vb, *e);
    DecodeLocationHeader(lb, *e);
    EXPECT_EQ(e->MediaType, 10);
    EXPECT_EQ(e->TotalFolders, 65535);
    EXPECT_DOUBLE_EQ(e->LastUpdated, 45000.5);
    EXPECT_EQ(e->BlockLength, 77);
    FreeDiskRecord(d);
    FreeDiskRecord(e);
}

TEST(ItemRecords, EveryKindHasItsDescriptionField) {
    TFileRecord* file = NewFileRecord("a.txt");
    TFolderRecord* folder = NewFolderRecord();
    TDiskRecord* disk = NewDiskRecord();
    TCatalogRecord* catalog = NewCatalogRecord();
    const std::pair<TItemHeader*, char**> cases[] = {{file, &file->Description},
                                                       {folder, &folder->Description},
                                                       {disk, &disk->Description},
                                                       {catalog, &catalog->Description}};
    for (const auto& [record, field] : cases) {
        // DescriptionField picks each kind's own Description member from the header alone. Null
        // gives a null field, and ItemDescription gives an empty string.
        EXPECT_EQ(DescriptionField(record), field);
        SetRecordText(*field, "text");
        EXPECT_EQ(ItemDescription(record), "text");
    }
    EXPECT_EQ(DescriptionField(nullptr), nullptr);
    EXPECT_EQ(ItemDescription(nullptr), "");
    FreeFileRecord(file);
    FreeFolderRecord(folder);
    FreeDiskRecord(disk);
    FreeCatalogRecord(catalog);
}
