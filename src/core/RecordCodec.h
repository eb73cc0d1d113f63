// The fixed field groups of the catalog format, encoded and decoded field by
// field, little-endian. Offsets within each group:
//
//   file fields (18):     0 Attributes u8, 1 CreatedOrCrc u32, 5 Modified u32,
//                         9 AccessedOrPackedSize u32, 13 Size i32, 17 CategoryFlags u8
//   location header (24): 0 BlockLength, 4 FolderSectionOffset, 8 FileListOffset,
//                         12 FileListLength, 16 FileCount, 20 DescriptionBytes (i32 each)
//   folder fields (39):   0 FileListOffset i32, 4 FileListLength i32, 8 FileCount i32,
//                         12 DescriptionBytes i32, 16 Size i64, 24 Attributes u8,
//                         25 Created u32, 29 Modified u32, 33 Accessed u32,
//                         37 SpareByte u8, 38 CategoryFlags u8
//   volume data (47):     0 MediaType u8, 1 ScanFlags u8, 2 reserved[2],
//                         4 BytesPerSector u32, 8 SectorsPerCluster u32,
//                         12 MaxFileNameLength u32, 16 TotalFiles i32,
//                         20 ArchiveFiles i32, 24 TotalFolders u16,
//                         26 TotalClusters i32, 30 FreeClusters i32,
//                         34 LastUpdated f64, 42 SerialNumber u32, 46 reserved u8
#pragma once

#include "core/ItemRecords.h"

#include <bit>
#include <cstdint>
#include <cstring>

constexpr size_t FileFieldsBytes = 18;
constexpr size_t LocationHeaderBytes = 24;
constexpr size_t FolderFieldsBytes = 39;
constexpr size_t VolumeDataBytes = 47;

inline void PutU8(uint8_t* p, uint8_t v) {
    p[0] = v;
}
inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void PutU64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void PutI32(uint8_t* p, int32_t v) {
    PutU32(p, uint32_t(v));
}
inline void PutI64(uint8_t* p, int64_t v) {
    PutU64(p, uint64_t(v));
}
inline void PutF64(uint8_t* p, double v) {
    PutU64(p, std::bit_cast<uint64_t>(v));
}

inline uint8_t GetU8(const uint8_t* p) {
    return p[0];
}
inline uint16_t GetU16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t GetU64(const uint8_t* p) {
    return uint64_t(GetU32(p)) | (uint64_t(GetU32(p + 4)) << 32);
}
inline int32_t GetI32(const uint8_t* p) {
    return int32_t(GetU32(p));
}
inline int64_t GetI64(const uint8_t* p) {
    return int64_t(GetU64(p));
}
inline double GetF64(const uint8_t* p) {
    return std::bit_cast<double>(GetU64(p));
}

void EncodeFileFields(const TFileRecord& r, uint8_t out[FileFieldsBytes]);
void DecodeFileFields(const uint8_t in[FileFieldsBytes], TFileRecord& r);

void EncodeLocationHeader(const TDiskRecord& r, uint8_t out[LocationHeaderBytes]);
void DecodeLocationHeader(const uint8_t in[LocationHeaderBytes], TDiskRecord& r);

void EncodeFolderFields(const TFolderRecord& r, uint8_t out[FolderFieldsBytes]);
void DecodeFolderFields(const uint8_t in[FolderFieldsBytes], TFolderRecord& r);

void EncodeVolumeData(const TDiskRecord& r, uint8_t out[VolumeDataBytes]);
void DecodeVolumeData(const uint8_t in[VolumeDataBytes], TDiskRecord& r);
