// vxkernel: the operations this system expects of the host toolkit kernel, the run-time
// library of an embedding host that the boot loader (vxboot.h) finds and loads by name.
// Every kernel object is a record of operations whose first argument is the object itself;
// statuses are 0 for success or the kernel's codes 0x803FCxxx. The records below are the
// contract between the loader, the binding layer and our own kernel image (kernel/).
#pragma once

#include <cstddef>
#include <cstdint>

using VXChar = uint32_t;     // the kernel's character: one Unicode scalar value
using vx_status = uint32_t;

constexpr vx_status VX_OK = 0;
constexpr vx_status VX_STATUS_FAILED = 0x803FC001u;
constexpr vx_status VX_STATUS_NO_MEMORY = 0x803FC002u;
constexpr vx_status VX_STATUS_UNSUPPORTED = 0x803FC004u;
constexpr vx_status VX_STATUS_BAD_ARGUMENT = 0x803FC008u;
constexpr vx_status VX_STATUS_END_OF_DATA = 0x803FC064u;

constexpr int32_t VX_PIPELINE_TO_VXCHAR = 62;   // byte strings (UTF-8) to VXChar

struct vx_pool {
    void *(*allocate)(vx_pool *pool, size_t size, uint32_t flags);   // null when refused
    void (*free)(vx_pool *pool, void *block, size_t size);
    void (*destroy)(vx_pool *pool);
};

struct vx_pipeline {
    // *count receives the VXChar units written; a destination too small converts nothing.
    vx_status (*convert)(vx_pipeline *pipeline, const void *source, size_t source_length,
                         void *destination, size_t destination_bytes, size_t *count, int32_t flags);
    void (*destroy)(vx_pipeline *pipeline);
};

struct vx_transcoding {
    vx_pipeline *(*create_pipeline)(vx_transcoding *service, int32_t kind, int32_t from, int32_t to);
};

struct vx_thread_context {
    vx_status (*get_thread_value)(vx_thread_context *context, uint32_t key, void **value);
    vx_status (*set_thread_value)(vx_thread_context *context, uint32_t key, void *value);
};

// The body writer hands the request body out piece by piece; it returns
// VX_STATUS_END_OF_DATA once there is no more. The body reader takes the reply.
struct vx_body_writer {
    vx_status (*write)(vx_body_writer *writer, const void **data, size_t *length);
};
struct vx_body_reader {
    vx_status (*read)(vx_body_reader *reader, const void *data, size_t length);
};

// Client parameters of the HTTP extension: 224 bytes, zero but for these fields.
struct vx_http_params {
    const VXChar *url;          // byte 0
    uint64_t url_bytes;         // byte 8: length of the URL text in bytes
    const VXChar *proxy;        // byte 16
    uint64_t proxy_bytes;       // byte 24
    uint8_t unused1[104];
    const VXChar *log_name;     // byte 136
    uint64_t log_name_length;   // byte 144
    uint8_t unused2[72];
};
static_assert(sizeof(vx_http_params) == 224);

struct vx_http_client {
    vx_status (*post)(vx_http_client *client, const VXChar *content_type, size_t content_type_length,
                      void *r1, void *r2, void *r3, void *r4, int32_t *http_status,
                      vx_body_writer *writer, vx_body_reader *reader, void *r5, void *r6);
    void (*destroy)(vx_http_client *client);
};

struct vx_extension {
    void (*destroy)(vx_extension *extension);
    // The HTTP extension only; null in every other extension.
    vx_http_client *(*open_client)(vx_extension *extension, const vx_http_params *params, void *r1, void *r2);
};

struct vx_kernel;
using vx_handle_manager = int (*)(vx_kernel *kernel);

struct vx_kernel {
    // Releases the kernel; *library receives the loader handle of the image to unload.
    int (*destroy)(vx_kernel *kernel, vx_handle_manager manager, void **library);
    vx_extension *(*load_extension)(vx_kernel *kernel, const VXChar *name, size_t length, int32_t flags);
    vx_transcoding *(*transcoding)(vx_kernel *kernel);
    vx_status (*define_parameter)(vx_kernel *kernel, const VXChar *name, size_t length, int32_t scope,
                                  int32_t width, const void *value, size_t value_bytes, void *r1, void *r2);
    vx_status (*set_parameter)(vx_kernel *kernel, const VXChar *name, size_t length, int32_t width,
                               const void *value, vx_status *result);
    // Reads a parameter's value as VXChar text into value (value_bytes bytes): its length in
    // characters, or -1 when the name is not defined. Lets callers see what was set.
    int64_t (*get_parameter)(vx_kernel *kernel, const VXChar *name, size_t length, VXChar *value, size_t value_bytes);
    vx_pool *(*create_pool)(vx_kernel *kernel, const void *attributes, uint32_t flags, const char *name);
    vx_status (*create_thread_key)(vx_kernel *kernel, uint32_t *key, void *r1, void *r2);
    vx_status (*delete_thread_key)(vx_kernel *kernel, uint32_t key);
    vx_thread_context *(*current_thread_context)(vx_kernel *kernel);
};

struct vx_boot_info;
// The kernel image's boot entry, exported as "vxBoot6".
using vx_boot_entry = vx_kernel *(*)(int argc, char **argv, char *message, int32_t *length,
                                     vx_boot_info *info, vx_handle_manager manager, int32_t word_c, int64_t word_b);
