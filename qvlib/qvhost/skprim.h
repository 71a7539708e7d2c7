// skprim: the host binding layer's own string and memory primitives, for byte strings and
// for texts of the kernel's 32-bit characters (VXChar). They stand apart from the base
// runtime: nothing here allocates through the system's allocator (skMemDup takes a host
// pool). Copies take the source first; counts are elements (bytes, or 32-bit units for
// the T and W members). Scans answer the index found or -1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvhost/vxkernel.h"

vx_status skUnsup();                                      // VX_STATUS_UNSUPPORTED

size_t skStrLen(const char *text);                       // null: 0
size_t skStrTLen(const VXChar *text);                    // null: 0
// Copies the text and its terminator; a null destination does nothing, a null source
// empties the destination.
void skStrCpy(const char *source, char *destination);
void skStrTCpy(const VXChar *source, VXChar *destination);
void skStrUp(char *buffer, size_t n);                     // a-z to A-Z among n bytes
void skStrLow(char *buffer, size_t n);                    // A-Z to a-z among n bytes

int skMemNot(uint8_t value, const void *buffer, size_t n);           // 1 when all n equal value
int skMemTNot(uint32_t value, const uint32_t *buffer, size_t n);
void skMemSet(void *buffer, uint8_t value, size_t n);
void skMemTSet(uint32_t *buffer, uint32_t value, size_t n);
int skMemCmp(const void *a, const void *b, size_t n);                // -1, 0, 1 (unsigned bytes)
// At the first different unit: -1 when a - b, as a wrapping int32, is negative, else 1.
int skWMemCmp(const uint32_t *a, const uint32_t *b, size_t n);
// Byte by byte in increasing address order, overlapping ranges included (a destination
// just above the source repeats the source's head, as the forward walk does).
void skMemCpy(const void *source, void *destination, size_t n);
// The destination ends equal to the source as it was, whatever the overlap.
void skMemSCpy(const void *source, void *destination, size_t n);
// n bytes from the pool (flags 0) holding a copy; null for a null source or pool, or when
// the pool gives nothing.
void *skMemDup(const void *source, size_t n, vx_pool *pool);
int64_t skMemScan(const void *buffer, size_t n, uint8_t value);      // first equal byte
int64_t skMemNScan(const void *buffer, size_t n, uint8_t value);     // first different byte
int64_t skMemTNScan(const uint32_t *buffer, size_t n, uint32_t value);
int skMissArray(const double *values, size_t n);                     // 1 when any is NaN
