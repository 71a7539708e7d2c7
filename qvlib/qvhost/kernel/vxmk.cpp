// vxmk: our own host toolkit kernel image, for running and testing the host binding
// without the embedding platform. It is a shared library loaded by the boot loader; its
// one export is the entry "vxBoot6". It keeps pools, a UTF-8 to VXChar transcoder,
// parameters, thread keys, and two extensions: "vxhttp", a client over the system's HTTP
// transfer, and "vxessl", which holds no operations: loading it sets up the TLS context
// that https URLs of the HTTP client need.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "qvhost/vxboot.h"
#include "qvhost/vxkernel.h"
#include "qvhost/vxtext.h"
#include "qvhttp/headers_http.h"
#include "qvhttp/qvssl.h"
#include "qvhttp/request.h"
#include "qvhttp/transfer.h"
#include "qvstd/d_string.h"

namespace {

// ---------------------------------------------------------------- text
bool decode_utf8(const uint8_t *s, size_t n, std::u32string *out)
{
    std::vector<VXChar> units(n);   // never more units than bytes
    size_t count = 0;
    if (vx_decode_utf8(s, n, units.data(), n, &count) != VX_TEXT_OK)
        return false;
    // Only the decoded units are kept: the two bytes of one accented letter reserve two units but
    // fill one. A failed decode leaves out untouched.
    out->assign(units.begin(), units.begin() + static_cast<long>(count));
    return true;
}

// At most max units, stopping at a 0 unit; false for a unit that is no scalar value.
bool encode_utf8(const VXChar *text, size_t max, std::string *out)
{
    // The bound is tested before the unit is read, so a text without a 0 unit is never read past
    // max.
    size_t units = 0;
    while (units < max && text[units] != 0)
        units++;
    // A scalar value takes at most 4 bytes in UTF-8. Three units of 1, 2 and 3 bytes get a 12-byte
    // buffer, cut back to 6 afterwards.
    out->resize(4 * units);
    size_t count = 0;
    if (vx_encode_utf8(text, units, out->data(), out->size(), &count) != VX_TEXT_OK)
        return false;
    out->resize(count);
    return true;
}

// Copies up to the first 0 unit or length, whichever comes first, without checking the units. A
// caller that passes SIZE_MAX must therefore supply a terminated text.
std::u32string wide(const VXChar *name, size_t length)
{
    std::u32string s;
    for (size_t i = 0; i < length && name[i] != 0; i++)
        s.push_back(name[i]);
    return s;
}

// ---------------------------------------------------------------- pools
// Every block carries a header linking it into its pool, so destroying the pool releases
// what its users never gave back (the memory adapter never returns its chunks).
struct block_header {
    block_header *prev;
    block_header *next;
};
static_assert(sizeof(block_header) == 16);

// ops has to stay the first member: callers hold a vx_pool pointer, and the pool functions cast it
// back to the whole object. The same holds for the pipeline, client and kernel structs below.
struct kernel_pool {
    vx_pool ops;
    std::mutex lock;
    // The list is circular and starts out linked to itself, so linking and unlinking need no null
    // checks even in an empty pool.
    block_header head{&head, &head};
};

void *pool_allocate(vx_pool *pool, size_t size, uint32_t)
{
    auto *p = reinterpret_cast<kernel_pool *>(pool);
    // Keeps the sum below from wrapping round to a tiny block. A size of 0 passes and yields a
    // distinct block with only its header behind it.
    if (size > SIZE_MAX - sizeof(block_header))
        return nullptr;
    auto *b = static_cast<block_header *>(malloc(sizeof(block_header) + size));
    if (b == nullptr)
        return nullptr;
    // malloc runs outside the lock; only the linking at the front of the list needs it.
    std::lock_guard<std::mutex> guard(p->lock);
    b->next = p->head.next;
    b->prev = &p->head;
    p->head.next->prev = b;
    p->head.next = b;
    return b + 1;
}

// Steps back to the header in front of the block and unlinks it. The block must come from this
// very pool, since it is this pool's lock that guards the neighbours being changed. The size is
// not needed, as malloc keeps its own.
void pool_free(vx_pool *pool, void *block, size_t)
{
    if (block == nullptr)
        return;
    auto *p = reinterpret_cast<kernel_pool *>(pool);
    block_header *b = static_cast<block_header *>(block) - 1;
    std::lock_guard<std::mutex> guard(p->lock);
    b->prev->next = b->next;
    b->next->prev = b->prev;
    free(b);
}

// Frees the blocks still linked, then the pool itself. It takes no lock, so the caller must make
// sure that no other thread still uses the pool or a block from it.
void pool_destroy(vx_pool *pool)
{
    auto *p = reinterpret_cast<kernel_pool *>(pool);
    for (block_header *b = p->head.next; b != &p->head;) {
        // Read before the free, because the link lies inside the block.
        block_header *next = b->next;
        free(b);
        b = next;
    }
    delete p;
}

// ---------------------------------------------------------------- transcoding
struct kernel_pipeline {
    vx_pipeline ops;
};

// Decodes into a temporary text first and copies only when all of it fits, so a failed conversion
// leaves the destination unwritten and the count at 0. No terminating 0 is added; the caller goes
// by the count.
vx_status pipeline_convert(vx_pipeline *, const void *source, size_t source_length, void *destination,
                           size_t destination_bytes, size_t *count, int32_t)
{
    if (count != nullptr)
        *count = 0;
    if ((source == nullptr && source_length != 0) || destination == nullptr)
        return VX_STATUS_BAD_ARGUMENT;
    std::u32string units;
    if (!decode_utf8(static_cast<const uint8_t *>(source), source_length, &units))
        return VX_STATUS_FAILED;
    // The room is given in bytes but counted in whole units: with 4-byte units, 39 bytes hold 9,
    // so a text of 10 is refused rather than cut.
    if (units.size() > destination_bytes / sizeof(VXChar))
        return VX_STATUS_BAD_ARGUMENT;
    if (!units.empty())
        memcpy(destination, units.data(), units.size() * sizeof(VXChar));
    if (count != nullptr)
        *count = units.size();
    return VX_OK;
}

void pipeline_destroy(vx_pipeline *pipeline)
{
    delete reinterpret_cast<kernel_pipeline *>(pipeline);
}

// UTF-8 to VXChar is the one direction offered; another kind gets null. The caller owns the
// pipeline and gives it back through its destroy slot.
vx_pipeline *create_pipeline(vx_transcoding *, int32_t kind, int32_t, int32_t)
{
    if (kind != VX_PIPELINE_TO_VXCHAR)
        return nullptr;
    auto *p = new (std::nothrow) kernel_pipeline;
    if (p == nullptr)
        return nullptr;
    p->ops = {pipeline_convert, pipeline_destroy};
    return &p->ops;
}

// Holds no state, so one object serves every kernel.
vx_transcoding transcoding_service = {create_pipeline};

// ---------------------------------------------------------------- thread values
vx_status get_thread_value(vx_thread_context *, uint32_t key, void **value)
{
    // A key that this thread never set still gives VX_OK with a null value, so callers must test
    // the value as well as the status.
    if (value == nullptr)
        return VX_STATUS_BAD_ARGUMENT;
    *value = pthread_getspecific(static_cast<pthread_key_t>(key));
    return VX_OK;
}

vx_status set_thread_value(vx_thread_context *, uint32_t key, void *value)
{
    return pthread_setspecific(static_cast<pthread_key_t>(key), value) == 0 ? VX_OK : VX_STATUS_BAD_ARGUMENT;
}

// The values live in pthread's own per-thread storage, so this single object can stand for the
// context of whichever thread calls through it.
vx_thread_context thread_context = {get_thread_value, set_thread_value};

// ---------------------------------------------------------------- HTTP extension
struct kernel_http_client {
    vx_http_client ops;
    std::string url;
    std::string proxy;
};

// The longest request body a writer may hand over: the body is held in memory.
constexpr size_t kMaxRequestBody = 64u << 20;

// Collects the whole request body from the writer, performs one blocking transfer and hands the
// whole reply to the reader. The returned status tells whether the exchange took place; the
// server's verdict travels separately in http_status, which stays 0 when no reply came.
vx_status client_post(vx_http_client *client, const VXChar *content_type, size_t content_type_length, void *,
                      void *, void *, void *, int32_t *http_status, vx_body_writer *writer,
                      vx_body_reader *reader, void *, void *)
{
    auto *c = reinterpret_cast<kernel_http_client *>(client);
    if (http_status != nullptr)
        *http_status = 0;
    std::string type;
    if (content_type != nullptr && !encode_utf8(content_type, content_type_length, &type))
        return VX_STATUS_BAD_ARGUMENT;
    std::string body;
    if (writer != nullptr) {
        // Pulls pieces until the writer signals the end. Each piece is copied before the next
        // call, so the writer may reuse its buffer. An empty piece with VX_OK does not end the
        // body, and any other status stops the post before anything is sent.
        for (;;) {
            const void *data = nullptr;
            size_t length = 0;
            const vx_status s = writer->write(writer, &data, &length);
            if (s == VX_STATUS_END_OF_DATA)
                break;
            if (s != VX_OK)
                return s;
            // Comparing with the room left avoids an overflowing sum, and the body never exceeds
            // the limit, so the subtraction cannot wrap. With 60 MiB held, a piece of 5 MiB is
            // refused because only 4 MiB remain.
            if (length > kMaxRequestBody - body.size() || (data == nullptr && length != 0))
                return VX_STATUS_BAD_ARGUMENT;
            body.append(static_cast<const char *>(data), length);
        }
    }
    if (body.size() > UINT32_MAX)
        return VX_STATUS_BAD_ARGUMENT;

    request_http *request = init_request_http();
    response_http *response = init_response_http();
    // The status follows the progress: no memory until both objects exist, failed until a reply
    // arrives, then OK or whatever the reader returns. Every path from here on reaches the two
    // frees at the end.
    vx_status status = VX_STATUS_NO_MEMORY;
    if (request != nullptr && response != nullptr) {
        status = VX_STATUS_FAILED;
        if (set_url_request_http(request, c->url.c_str()) == 1) {
            set_method_request_http(request, HTTP_POST);
            if (!type.empty())
                add_headers_http(get_headers_request_http(request), "Content-Type", type.c_str());
            set_content_request_http(request, body.data(), static_cast<uint32_t>(body.size()));
            // https needs the TLS context that loading "vxessl" sets up; without it the
            // transfer refuses the URL.
            qvssl_client *tls = init_qvssl_client();
            const int code = http_transfer(request, response, tls, c->proxy.empty() ? nullptr : c->proxy.c_str());
            free_qvssl_client(tls);
            // 0 means that no reply was obtained. An HTTP error is still a completed exchange: a
            // 404 sets http_status to 404 and returns VX_OK.
            if (code != 0) {
                if (http_status != nullptr)
                    *http_status = code;
                status = VX_OK;
                uint64_t length = 0;
                const char *reply = get_content_and_length_response_http(response, &length);
                // The reader gets the reply in a single call, made before the response is freed,
                // and is not called for an empty one. If it fails, its status is returned although
                // http_status is already set.
                if (reader != nullptr && length != 0)
                    status = reader->read(reader, reply, length);
            }
        }
    }
    free_response_http(response);
    free_request_http(request);
    return status;
}

void client_destroy(vx_http_client *client)
{
    delete reinterpret_cast<kernel_http_client *>(client);
}

// Converts the URL and the proxy once, so the client keeps its own copies and the caller's params
// need not outlive this call.
vx_http_client *open_client(vx_extension *, const vx_http_params *params, void *, void *)
{
    if (params == nullptr || params->url == nullptr)
        return nullptr;
    auto *c = new (std::nothrow) kernel_http_client;
    if (c == nullptr)
        return nullptr;
    c->ops = {client_post, client_destroy};
    // A text of n bytes holds at most n characters.
    if (!encode_utf8(params->url, params->url_bytes, &c->url) || c->url.empty() ||
        (params->proxy != nullptr && !encode_utf8(params->proxy, params->proxy_bytes, &c->proxy))) {
        // Reached when either text cannot be encoded or the URL is empty. An empty proxy is
        // accepted and means a direct connection, as client_post then passes null.
        delete c;
        return nullptr;
    }
    return &c->ops;
}

// Gives back only the small object; a TLS context set up by loading the extension stays until the
// kernel goes.
void extension_destroy(vx_extension *extension)
{
    delete extension;
}

// ---------------------------------------------------------------- kernel
struct kernel_state {
    vx_kernel ops;
    // Only remembered here; kernel_destroy hands it back to the caller, since this image cannot
    // unload itself while its code runs.
    void *library;
    bool tls_ready = false;   // the TLS context goes with the kernel, before its image is unloaded
    // Guards parameters.
    std::mutex lock;
    std::map<std::u32string, std::u32string> parameters;
};

// The TLS context is one per image, shared by every kernel booted from it: the last kernel
// that loaded "vxessl" releases it.
std::mutex tls_lock;
// Counts kernels, not loads, because tls_ready lets each kernel take its share once. Read and
// changed only under tls_lock.
int tls_users = 0;

// Setup happens under the lock, so two kernels cannot both find the count at 0 and initialize
// twice. With two kernels the count goes 0, 1, 2 and only the first step calls qvssl_init; on the
// way back only the step from 1 to 0 frees. A failed setup leaves the count at 0, so a later load
// tries again.
bool take_tls()
{
    std::lock_guard<std::mutex> guard(tls_lock);
    if (tls_users == 0 && qvssl_init(nullptr, nullptr) != 1)
        return false;
    tls_users++;
    return true;
}

void drop_tls()
{
    std::lock_guard<std::mutex> guard(tls_lock);
    if (tls_users > 0 && --tls_users == 0)
        qvssl_free();
}

int kernel_destroy(vx_kernel *kernel, vx_handle_manager manager, void **library)
{
    auto *k = reinterpret_cast<kernel_state *>(kernel);
    // The manager is told first, so the published handle is cleared while the kernel it points to
    // still exists.
    if (manager != nullptr)
        manager(nullptr);
    // Copied out before the delete, as the value lives in the kernel.
    if (library != nullptr)
        *library = k->library;
    if (k->tls_ready)
        drop_tls();
    delete k;
    return 0;
}

// Names are matched exactly, case included, and an unknown one gives null. The caller owns the
// returned extension.
vx_extension *load_extension(vx_kernel *kernel, const VXChar *name, size_t length, int32_t)
{
    if (name == nullptr)
        return nullptr;
    const std::u32string n = wide(name, length);
    if (n != U"vxhttp" && n != U"vxessl")
        return nullptr;
    auto *k = reinterpret_cast<kernel_state *>(kernel);
    // Loading it a second time in the same kernel yields another object but takes no further share
    // of the context, matching the single drop in kernel_destroy.
    if (n == U"vxessl" && !k->tls_ready) {
        if (!take_tls())
            return nullptr;
        // Recorded before the extension is allocated, so the share is given back with the kernel
        // even if that allocation fails.
        k->tls_ready = true;
    }
    auto *e = new (std::nothrow) vx_extension{extension_destroy, nullptr};
    // For "vxessl" the slot stays null, so callers must not call through it.
    if (e != nullptr && n == U"vxhttp")
        e->open_client = open_client;
    return e;
}

vx_transcoding *get_transcoding(vx_kernel *)
{
    return &transcoding_service;
}

vx_status define_parameter(vx_kernel *kernel, const VXChar *name, size_t length, int32_t, int32_t width,
                           const void *value, size_t value_bytes, void *, void *)
{
    auto *k = reinterpret_cast<kernel_state *>(kernel);
    // An empty name is a name like any other: the caller's pairs reach the kernel as given.
    if (name == nullptr || width != static_cast<int32_t>(sizeof(VXChar)))
        return VX_STATUS_BAD_ARGUMENT;
    // A null value defines the parameter as an empty text. Otherwise the text ends at its first 0
    // unit or at value_bytes, whichever comes first.
    std::u32string v;
    if (value != nullptr)
        v = wide(static_cast<const VXChar *>(value), value_bytes / sizeof(VXChar));
    std::lock_guard<std::mutex> guard(k->lock);
    // Defining a name again replaces its value.
    k->parameters[wide(name, length)] = v;
    return VX_OK;
}

// Changes only a parameter that was defined before; an unknown name is refused and not created.
// The outcome goes both into result, when given, and into the return value.
vx_status set_parameter(vx_kernel *kernel, const VXChar *name, size_t length, int32_t width, const void *value,
                        vx_status *result)
{
    auto *k = reinterpret_cast<kernel_state *>(kernel);
    vx_status s = VX_STATUS_BAD_ARGUMENT;
    if (name != nullptr && value != nullptr && width == static_cast<int32_t>(sizeof(VXChar))) {
        std::lock_guard<std::mutex> guard(k->lock);
        auto it = k->parameters.find(wide(name, length));
        if (it != k->parameters.end()) {
            // The value is a 0-terminated text (its buffer is zero-filled past the text).
            it->second = wide(static_cast<const VXChar *>(value), SIZE_MAX);
            s = VX_OK;
        }
    }
    if (result != nullptr)
        *result = s;
    return s;
}

// Returns the full length of the value even when the buffer is too small, so the caller can detect
// a cut or first ask with a null buffer. -1 stands for an undefined parameter, which keeps it
// apart from an empty one with length 0.
int64_t get_parameter(vx_kernel *kernel, const VXChar *name, size_t length, VXChar *value, size_t value_bytes)
{
    auto *k = reinterpret_cast<kernel_state *>(kernel);
    if (name == nullptr)
        return -1;
    std::lock_guard<std::mutex> guard(k->lock);
    auto it = k->parameters.find(wide(name, length));
    if (it == k->parameters.end())
        return -1;
    const size_t room = value_bytes / sizeof(VXChar);
    if (value != nullptr && room != 0) {
        // One unit is kept for the terminator. With 16 bytes and 4-byte units the room is 4, so
        // "hello" is stored as "hel" plus a 0, and 5 is returned.
        const size_t n = std::min(room - 1, it->second.size());
        memcpy(value, it->second.data(), n * sizeof(VXChar));
        value[n] = 0;
    }
    return static_cast<int64_t>(it->second.size());
}

// The arguments are ignored: each pool is independent and grows through malloc. The kernel keeps
// no list of its pools, so destroying it does not release them; the caller must call the pool's
// destroy slot.
vx_pool *create_pool(vx_kernel *, const void *, uint32_t, const char *)
{
    auto *p = new (std::nothrow) kernel_pool;
    if (p == nullptr)
        return nullptr;
    p->ops = {pool_allocate, pool_free, pool_destroy};
    return &p->ops;
}

vx_status create_thread_key(vx_kernel *, uint32_t *key, void *, void *)
{
    pthread_key_t k;
    if (key == nullptr)
        return VX_STATUS_BAD_ARGUMENT;
    // No destructor is registered, so a value still set when its thread ends is dropped without
    // being released; whoever set it has to free what it points to.
    if (pthread_key_create(&k, nullptr) != 0)
        return VX_STATUS_NO_MEMORY;
    static_assert(sizeof(pthread_key_t) <= sizeof(uint32_t), "keys travel as 32-bit values");
    *key = static_cast<uint32_t>(k);
    return VX_OK;
}

// Removes the key for all threads but does not touch the objects their values point to.
vx_status delete_thread_key(vx_kernel *, uint32_t key)
{
    return pthread_key_delete(static_cast<pthread_key_t>(key)) == 0 ? VX_OK : VX_STATUS_BAD_ARGUMENT;
}

vx_thread_context *current_thread_context(vx_kernel *)
{
    return &thread_context;
}

// On entry length is the buffer's capacity, on return the characters written without the 0. A
// capacity of 10 stores the first 9 characters and sets length to 9.
void put_message(char *message, int32_t *length, const char *text)
{
    // A capacity of 0 or less must stop here: less one and cast to size_t, it would become a huge
    // limit.
    if (message == nullptr || length == nullptr || *length <= 0)
        return;
    const size_t n = std::min(strlen(text), static_cast<size_t>(*length - 1));
    memcpy(message, text, n);
    message[n] = '\0';
    *length = static_cast<int32_t>(n);
}

}   // namespace

extern "C" __attribute__((visibility("default"))) vx_kernel *vxBoot6(int, char **, char *message, int32_t *length,
                                                                     vx_boot_info *info, vx_handle_manager manager,
                                                                     int32_t, int64_t)
{
    auto *k = new (std::nothrow) kernel_state;
    if (k == nullptr) {
        put_message(message, length, "vxBoot6: no memory for the kernel");
        return nullptr;
    }
    // Filled by position, so the order must match the slots of vx_kernel.
    k->ops = {kernel_destroy,   load_extension, get_transcoding,   define_parameter,      set_parameter,
              get_parameter,    create_pool,    create_thread_key, delete_thread_key,     current_thread_context};
    k->library = info != nullptr ? info->library : nullptr;
    // Publishes the same pointer that is returned, and only after the table and library are set,
    // so the manager may use the kernel at once. kernel_destroy later calls its manager with null
    // to withdraw it.
    if (manager != nullptr)
        manager(&k->ops);
    return &k->ops;
}
