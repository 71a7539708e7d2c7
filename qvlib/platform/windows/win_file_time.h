// What a Windows file's attributes become in the portable status record: times counted in
// 100-nanosecond units since 1601 turned into seconds since 1970, and the mode word a POSIX
// caller tests (type bits with every permission bit, since the platform has none of its
// own), and how a recursive removal treats an entry. Pure arithmetic; the attribute
// queries live in file_stat_win32.cpp and dirs_win32.cpp.
#pragma once

#include <cstdint>

#include "qvstd/file_stat.h"

constexpr uint64_t QV_WIN_TICKS_PER_SECOND = 10000000;
constexpr int64_t QV_WIN_EPOCH_OFFSET = 11644473600;   // seconds from 1601-01-01 to 1970-01-01
constexpr uint32_t QV_WIN_ATTRIBUTE_DIRECTORY = 0x10;   // FILE_ATTRIBUTE_DIRECTORY
constexpr uint32_t QV_WIN_ATTRIBUTE_REPARSE_POINT = 0x400;   // links and junctions
constexpr int32_t QV_WIN_FILE_MODE = 0x81FF;            // regular file, 0777
constexpr int32_t QV_WIN_DIRECTORY_MODE = 0x41FF;       // directory, 0777

// A file's attributes as the system gives them, in portable types.
struct win_file_attributes {
    uint32_t attributes;    // the FILE_ATTRIBUTE_ bits
    uint32_t size_high;     // the size's high and low 32-bit halves
    uint32_t size_low;
    uint64_t creation;      // 100-nanosecond units since 1601
    uint64_t access;
    uint64_t write;
};

// Seconds since 1970 of a time in 100-nanosecond units since 1601 (negative before 1970).
int64_t seconds_from_win_file_time(uint64_t units);
// A 64-bit count from its high and low 32-bit halves (FILETIME, file sizes).
uint64_t join_win_halves(uint32_t high, uint32_t low);
// Fills record from the attributes: everything that is not a directory counts as a file,
// no link, no permissions, names left empty, the change time is the creation time.
void fill_from_attributes_qv_file_stat(qv_file_stat *record, const win_file_attributes *attributes);

// How a recursive removal takes an entry away. A directory link (junction or symbolic
// link) is removed as a link: entering it would empty the directory it points to, outside
// the tree being removed.
enum win_entry_removal {
    QV_WIN_REMOVE_TREE,   // a real directory: its content first, then itself
    QV_WIN_REMOVE_LINK,   // a directory link: the link alone
    QV_WIN_REMOVE_FILE,   // anything else
};
win_entry_removal removal_of_win_entry(uint32_t attributes);
