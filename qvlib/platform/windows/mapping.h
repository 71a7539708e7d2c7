// mapping: how a POSIX protection and flags become a Windows file mapping and view. Pure
// logic, so that every flavour tests it; mapping_win32.cpp makes the calls.
#pragma once

#include <cstdint>

// The Win32 values (winnt.h, memoryapi.h), checked against the system's in mapping_win32.cpp.
constexpr uint32_t QV_WIN_PAGE_READONLY = 0x02;
constexpr uint32_t QV_WIN_PAGE_READWRITE = 0x04;
constexpr uint32_t QV_WIN_PAGE_WRITECOPY = 0x08;
constexpr uint32_t QV_WIN_FILE_MAP_COPY = 0x01;
constexpr uint32_t QV_WIN_FILE_MAP_WRITE = 0x02;
constexpr uint32_t QV_WIN_FILE_MAP_READ = 0x04;

// Protection of the mapping object and access of its view.
struct qv_win_map_access {
    uint32_t protection;
    uint32_t access;
};

// Writable shared maps write through to the file; writable private maps are copy-on-write,
// as POSIX MAP_PRIVATE promises (writing them through would change the file under every
// other reader); read-only maps read; without read or write the view is a private copy.
qv_win_map_access qv_win_map_access_of(int protection, int flags);

// The offset split into the high and low 32 bits the Win32 calls take.
struct qv_win_offset_words {
    uint32_t high;
    uint32_t low;
};
qv_win_offset_words qv_win_split_offset(uint64_t offset);
