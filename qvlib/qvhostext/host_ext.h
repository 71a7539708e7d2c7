// host_ext: the entries through which an embedding host reaches the libraries as its
// extension: version entries, the export vector (library functions by slot index), its
// destroy entry, the thread-key getters and the version record. Only the host calls them;
// the system's own code never does. The library slots come from a table generated from
// host_slots.txt; a slot whose subsystem is not built yet holds the not-available entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvhost/host_mem.h"
#include "qvhost/vxkernel.h"

constexpr uint32_t HOST_EXT_SLOTS = 3194;
constexpr size_t HOST_EXT_VECTOR_BYTES = 8 * size_t{HOST_EXT_SLOTS};   // 25,552
constexpr uint32_t HOST_EXT_TAG_SLOT = 0;                  // "nevo" in its first four bytes
constexpr uint32_t HOST_EXT_REQ_VERSION_SLOT = 3;
constexpr uint32_t HOST_EXT_VERSION_SLOT = 4;
constexpr uint32_t HOST_EXT_DESTROY_SLOT = 6;
constexpr uint32_t HOST_EXT_POOL_SLOT = 9;                 // the pool that holds the vector
constexpr uint32_t HOST_EXT_FIRST_LIBRARY_SLOT = 10;
constexpr uint32_t HOST_EXT_LAST_LIBRARY_SLOT = 3190;
constexpr uint32_t HOST_EXT_MC_KEY_SLOT = 3191;
constexpr uint32_t HOST_EXT_JMPBUF_KEY_SLOT = 3192;
constexpr uint32_t HOST_EXT_BUCKETING_SLOT = 3193;
constexpr const char *HOST_EXT_POOL_NAME = "VXQV memory pool";
constexpr size_t HOST_EXT_POOL_ATTRIBUTE_BYTES = 24;       // all zero
constexpr size_t HOST_EXT_VERSION_FIELDS = 26;
constexpr size_t HOST_EXT_PATCH_TEXT_CHARS = 65;           // fields 12 and 14

// One library slot of the generated table.
struct host_slot_row {
    uint32_t slot;           // 10 .. 3190
    const char *name;        // the function the host knows the slot by
    const char *subsystem;   // where that function belongs
    void *function;          // null while its subsystem is not built here
};

extern "C" {
extern uint32_t tls_poolh;   // a host pool key; HOST_KEY_UNSET until the host sets it

// Creates the pool "VXQV memory pool" through host (the kernel; null: Exported_VXHandle),
// fills the vector from it and creates the keys tls_mc and tls_jmpbuf; the kernel becomes
// Exported_VXHandle when none is set. Null on any failure, leaving nothing allocated, and
// while an earlier vector's keys are set (one vector at a time: _real_destroy first).
void **vxqv(vx_kernel *host, uint32_t pool_option);
int _get_req_version(void *extension, int32_t *major, int32_t *minor, int32_t *revision);   // 0; 5.1.1
int _get_version(void *extension, int32_t *major, int32_t *minor, int32_t *build);         // 0; 1.0.145429200
// Deletes the keys tls_jmpbuf, tls_poolh and tls_mc that are set, then destroys the pool of
// slot 9, which releases the vector; Exported_VXHandle is cleared when vxqv set it. 0.
int _real_destroy(void **vector);
uint32_t get_tls_mc_key();
uint32_t get_tls_jmpbuf_key();
int vxextver(vx_kernel *extension, int32_t *major, int32_t *minor);   // 0; 5.1, then as vxextent
int vxextent(vx_kernel *extension);                                   // 0; sets Exported_VXHandle
void vxvercn1(void **record);   // copies the 26-field version record into record
}

// The generated library slots, in slot order (count receives their number: 3181). Borrowed.
const host_slot_row *get_rows_host_ext(size_t *count);
// The one entry of every slot still waiting for its subsystem: raises "not available" and
// returns 0.
int64_t not_available_host_ext();
