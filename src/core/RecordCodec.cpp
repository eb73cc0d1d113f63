/*
 * Copies each fixed field group of the catalog records to and from its byte image, one field at a
 * time through the little-endian Put and Get helpers, so the image depends on neither struct
 * padding nor host byte order. Each Encode and its Decode walk the same offsets in the same order,
 * so a field moved in one must move in the other. A Decode assigns only the fields of its own
 * group and leaves the rest of the record as it was.
 */
#include "core/RecordCodec.h"

// The fields lie back to back and the last one-byte field sits at 17, so every one of the 18 bytes
// of out is written.
void EncodeFileFields(const TFileRecord& r, uint8_t out[FileFieldsBytes]) {
    PutU8(out + 0, r.Attributes);
    PutU32(out + 1, r.CreatedOrCrc);
    PutU32(out + 5, r.Modified);
    PutU32(out + 9, r.AccessedOrPackedSize);
    PutI32(out + 13, r.Size);
    PutU8(out + 17, r.CategoryFlags);
}

void DecodeFileFields(const uint8_t in[FileFieldsBytes], TFileRecord& r) {
    r.Attributes = GetU8(in + 0);
    r.CreatedOrCrc = GetU32(in + 1);
    r.Modified = GetU32(in + 5);
    r.AccessedOrPackedSize = GetU32(in + 9);
    // Size comes back through GetI32, so the stored bytes FF FF FF FF decode to -1.
    r.Size = GetI32(in + 13);
    r.CategoryFlags = GetU8(in + 17);
}

// The location header and the volume data are two separate groups of the same TDiskRecord, and
// each Decode fills only its own fields, so a whole disk record needs both.
void EncodeLocationHeader(const TDiskRecord& r, uint8_t out[LocationHeaderBytes]) {
    PutI32(out + 0, r.BlockLength);
    PutI32(out + 4, r.FolderSectionOffset);
    PutI32(out + 8, r.FileListOffset);
    PutI32(out + 12, r.FileListLength);
    PutI32(out + 16, r.FileCount);
    PutI32(out + 20, r.DescriptionBytes);
}

void DecodeLocationHeader(const uint8_t in[LocationHeaderBytes], TDiskRecord& r) {
    r.BlockLength = GetI32(in + 0);
    r.FolderSectionOffset = GetI32(in + 4);
    r.FileListOffset = GetI32(in + 8);
    r.FileListLength = GetI32(in + 12);
    r.FileCount = GetI32(in + 16);
    r.DescriptionBytes = GetI32(in + 20);
}

void EncodeFolderFields(const TFolderRecord& r, uint8_t out[FolderFieldsBytes]) {
    PutI32(out + 0, r.FileListOffset);
    PutI32(out + 4, r.FileListLength);
    PutI32(out + 8, r.FileCount);
    PutI32(out + 12, r.DescriptionBytes);
    // Size takes 8 bytes here against 4 in the file fields, which puts Attributes at 24 and the
    // u32 fields after it at odd offsets; the byte-wise helpers need no alignment.
    PutI64(out + 16, r.Size);
    PutU8(out + 24, r.Attributes);
    PutU32(out + 25, r.Created);
    PutU32(out + 29, r.Modified);
    PutU32(out + 33, r.Accessed);
    PutU8(out + 37, r.SpareByte);
    PutU8(out + 38, r.CategoryFlags);
}

void DecodeFolderFields(const uint8_t in[FolderFieldsBytes], TFolderRecord& r) {
    r.FileListOffset = GetI32(in + 0);
    r.FileListLength = GetI32(in + 4);
    r.FileCount = GetI32(in + 8);
    r.DescriptionBytes = GetI32(in + 12);
    r.Size = GetI64(in + 16);
    r.Attributes = GetU8(in + 24);
    r.Created = GetU32(in + 25);
    r.Modified = GetU32(in + 29);
    r.Accessed = GetU32(in + 33);
    r.SpareByte = GetU8(in + 37);
    r.CategoryFlags = GetU8(in + 38);
}

void EncodeVolumeData(const TDiskRecord& r, uint8_t out[VolumeDataBytes]) {
    PutU8(out + 0, r.MediaType);
    PutU8(out + 1, r.ScanFlags);
    PutU8(out + 2, r.Reserved1[0]);
    PutU8(out + 3, r.Reserved1[1]);
    PutU32(out + 4, r.BytesPerSector);
    PutU32(out + 8, r.SectorsPerCluster);
    PutU32(out + 12, r.MaxFileNameLength);
    PutI32(out + 16, r.TotalFiles);
    PutI32(out + 20, r.ArchiveFiles);
    PutU16(out + 24, r.TotalFolders);
    PutI32(out + 26, r.TotalClusters);
    PutI32(out + 30, r.FreeClusters);
    // The double is stored as its raw bit pattern, so a round trip returns the identical value.
    PutF64(out + 34, r.LastUpdated);
    PutU32(out + 42, r.SerialNumber);
    PutU8(out + 46, r.Reserved2);
}

void DecodeVolumeData(const uint8_t in[VolumeDataBytes], TDiskRecord& r) {
    r.MediaType = GetU8(in + 0);
    r.ScanFlags = GetU8(in + 1);
    r.Reserved1[0] = GetU8(in + 2);
    r.Reserved1[1] = GetU8(in + 3);
    r.BytesPerSector = GetU32(in + 4);
    r.SectorsPerCluster = GetU32(in + 8);
    r.MaxFileNameLength = GetU32(in + 12);
    r.TotalFiles = GetI32(in + 16);
    r.ArchiveFiles = GetI32(in + 20);
    r.TotalFolders = GetU16(in + 24);
    r.TotalClusters = GetI32(in + 26);
    r.FreeClusters = GetI32(in + 30);
    r.LastUpdated = GetF64(in + 34);
    r.SerialNumber = GetU32(in + 42);
    r.Reserved2 = GetU8(in + 46);
}
