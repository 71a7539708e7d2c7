// host_ext.cpp: the host extension's entries, the export vector and the version record.
#include "qvhostext/host_ext.h"

#include <cstring>

#include "qvhost/vxboot.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

// A function's address as the vector stores it.
template <typename Function>
static void *host_slot_address(Function *function)
{
    return reinterpret_cast<void *>(function);
}

#include "host_slots.inc"

static_assert(sizeof(void *) == 8, "the host relies on 8-byte slots");
static_assert(sizeof(host_slot_rows) / sizeof(host_slot_rows[0]) ==
              HOST_EXT_LAST_LIBRARY_SLOT - HOST_EXT_FIRST_LIBRARY_SLOT + 1);

extern "C" {
uint32_t tls_poolh = HOST_KEY_UNSET;
}

// The kernel that created the keys, through which _real_destroy deletes them, and whether
// vxqv made it the current kernel (the adapter reads thread values through that one).
static vx_kernel *keys_kernel = nullptr;
static bool handle_set_by_vector = false;

const host_slot_row *get_rows_host_ext(size_t *count)
{
    *count = sizeof(host_slot_rows) / sizeof(host_slot_rows[0]);
    return host_slot_rows;
}

int64_t not_available_host_ext()
{
    QV_RAISE(QV_ERR_ERROR, "not available: this function's subsystem is not built into the extension");
    return 0;
}

// The version record; the texts that name the host product, its build and platform are ours.
static const char hotfix_text[HOST_EXT_PATCH_TEXT_CHARS + 1] =
    "MOX_VERSION_HOTFIX_NUMBER=                                       ";
static const char image_text[HOST_EXT_PATCH_TEXT_CHARS + 1] =
    "VERCON_IMAGE_DESCRIPTION=                                        ";
static_assert(sizeof(hotfix_text) == 66 && sizeof(image_text) == 66);

static const char build_identifier[] = "qvlib-00000000-000000";   // 21 characters
static_assert(sizeof(build_identifier) == 22);

static void *const version_record[HOST_EXT_VERSION_FIELDS] = {
    const_cast<char *>("qvlib text analytics 1.0 (2026-12-19)"),
    const_cast<char *>("qvlib"),
    const_cast<char *>(build_identifier),
    reinterpret_cast<void *>(uintptr_t{1797638400}),   // 2026-12-19 00:00 UTC
    const_cast<char *>("vxtxtan"),
    const_cast<char *>("QV01"),
    const_cast<char *>("vxqv"),
    const_cast<char *>(build_identifier),
    const_cast<char *>(""),
    const_cast<char *>("version"),
    const_cast<char *>("::"),
    const_cast<char *>(""),
    const_cast<char *>(hotfix_text),
    const_cast<char *>(""),
    const_cast<char *>(image_text),
    const_cast<char *>("linux-x86_64"),
};

// Deletes a key variable's key when it is set, and marks it unset.
static void delete_key_host_ext(vx_kernel *kernel, uint32_t *key)
{
    if (*key == HOST_KEY_UNSET)
        return;
    if (kernel != nullptr)
        kernel->delete_thread_key(kernel, *key);
    *key = HOST_KEY_UNSET;
}

extern "C" {

void **vxqv(vx_kernel *host, uint32_t pool_option)
{
    vx_kernel *kernel = host != nullptr ? host : Exported_VXHandle;
    if (kernel == nullptr)
        return nullptr;
    // The keys are process-wide: a second vector would take them from the first, whose
    // destroy would then delete the second's.
    if (tls_mc != HOST_KEY_UNSET || tls_jmpbuf != HOST_KEY_UNSET)
        return nullptr;
    static const unsigned char attributes[HOST_EXT_POOL_ATTRIBUTE_BYTES] = {};
    vx_pool *pool = kernel->create_pool(kernel, attributes, pool_option, HOST_EXT_POOL_NAME);
    if (pool == nullptr)
        return nullptr;
    void **vector = static_cast<void **>(pool->allocate(pool, HOST_EXT_VECTOR_BYTES, 0));
    if (vector == nullptr) {
        pool->destroy(pool);
        return nullptr;
    }
    memset(vector, 0, HOST_EXT_VECTOR_BYTES);
    memcpy(&vector[HOST_EXT_TAG_SLOT], "nevo", 4);
    vector[HOST_EXT_REQ_VERSION_SLOT] = host_slot_address(&_get_req_version);
    vector[HOST_EXT_VERSION_SLOT] = host_slot_address(&_get_version);
    vector[HOST_EXT_DESTROY_SLOT] = host_slot_address(&_real_destroy);
    vector[HOST_EXT_POOL_SLOT] = pool;
    for (const host_slot_row &row : host_slot_rows)
        vector[row.slot] = row.function != nullptr ? row.function : host_slot_address(&not_available_host_ext);
    vector[HOST_EXT_MC_KEY_SLOT] = host_slot_address(&get_tls_mc_key);
    vector[HOST_EXT_JMPBUF_KEY_SLOT] = host_slot_address(&get_tls_jmpbuf_key);
    vector[HOST_EXT_BUCKETING_SLOT] = host_slot_address(&enable_vxm_bucketing);

    // Created keys are kept only when both are: a failure leaves no key and no pool behind.
    uint32_t mc_key = HOST_KEY_UNSET, jmpbuf_key = HOST_KEY_UNSET;
    if (kernel->create_thread_key(kernel, &mc_key, nullptr, nullptr) != VX_OK) {
        pool->destroy(pool);
        return nullptr;
    }
    if (kernel->create_thread_key(kernel, &jmpbuf_key, nullptr, nullptr) != VX_OK) {
        kernel->delete_thread_key(kernel, mc_key);
        pool->destroy(pool);
        return nullptr;
    }
    tls_mc = mc_key;
    tls_jmpbuf = jmpbuf_key;
    keys_kernel = kernel;
    // A host that never called vxextent still gets its thread values read on this kernel.
    if (Exported_VXHandle == nullptr) {
        Exported_VXHandle = kernel;
        handle_set_by_vector = true;
    }
    return vector;
}

int _get_req_version(void *, int32_t *major, int32_t *minor, int32_t *revision)
{
    *major = 5;
    *minor = 1;
    *revision = 1;
    return 0;
}

int _get_version(void *, int32_t *major, int32_t *minor, int32_t *build)
{
    *major = 1;
    *minor = 0;
    *build = 145429200;
    return 0;
}

int _real_destroy(void **vector)
{
    vx_kernel *kernel = keys_kernel != nullptr ? keys_kernel : Exported_VXHandle;
    delete_key_host_ext(kernel, &tls_jmpbuf);
    delete_key_host_ext(kernel, &tls_poolh);
    delete_key_host_ext(kernel, &tls_mc);
    if (handle_set_by_vector && Exported_VXHandle == keys_kernel)
        Exported_VXHandle = nullptr;
    handle_set_by_vector = false;
    keys_kernel = nullptr;
    if (vector != nullptr) {
        vx_pool *pool = static_cast<vx_pool *>(vector[HOST_EXT_POOL_SLOT]);
        if (pool != nullptr)
            pool->destroy(pool);   // releases the vector too
    }
    return 0;
}

uint32_t get_tls_mc_key()
{
    return tls_mc;
}

uint32_t get_tls_jmpbuf_key()
{
    return tls_jmpbuf;
}

int vxextver(vx_kernel *extension, int32_t *major, int32_t *minor)
{
    *major = 5;
    *minor = 1;
    return vxextent(extension);
}

int vxextent(vx_kernel *extension)
{
    Exported_VXHandle = extension;
    return 0;
}

void vxvercn1(void **record)
{
    memcpy(record, version_record, sizeof(version_record));
}

}   // extern "C"
