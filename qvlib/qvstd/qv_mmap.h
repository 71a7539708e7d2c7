// File mappings through the library's own names, so that every platform puts its form
// behind one declaration (the POSIX form is mmap; the Windows one lives in
// platform/windows). Protections and flags carry the Linux values of the POSIX names.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int QV_PROT_NONE = 0;
constexpr int QV_PROT_READ = 1;
constexpr int QV_PROT_WRITE = 2;
constexpr int QV_MAP_SHARED = 0x01;
constexpr int QV_MAP_PRIVATE = 0x02;
constexpr int QV_MAP_FIXED = 0x10;

// The failure value, the same as POSIX mmap's.
inline void *const QV_MAP_FAILED = reinterpret_cast<void *>(~static_cast<uintptr_t>(0));

// Maps length bytes of the open descriptor from offset (a multiple of qv_map_alignment).
// The start of the view, or QV_MAP_FAILED with errno set.
void *qv_mmap(void *address, size_t length, int protection, int flags, int descriptor, int64_t offset);
// Unmaps the view at address: 0, or -1 with errno set.
int qv_munmap(void *address, size_t length);
// What a mapping's file offset must be a multiple of: the page size, and on Windows at least
// the allocation granularity.
uint64_t qv_map_alignment();
// How far offset lies past the aligned start a mapping of it must begin at.
uint64_t qv_map_delta(uint64_t offset, uint64_t unit);
