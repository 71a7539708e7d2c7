// The kernel edition's transport: the host kernel booted once per authenticator, its
// "vxhttp" extension for each POST and its transcoder for the texts the kernel takes in
// VXChar. Queries only read the kernel state; each POST makes its own client.
#include "qvrux/rux_authenticator_kernel.h"

#include <cstdint>
#include <cstring>

#include "qvhost/vxboot.h"
#include "qvix/index/rux_error_log.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"

const char RUX_AUTH_NO_KERNEL[] = "Unable to load vx";
const char RUX_AUTH_NO_HTTP[] = "Unable to load vxhttp extension";
const char RUX_AUTH_NO_TLS[] = "Unable to load vxessl extension";
const char RUX_AUTH_NO_TRANSCODER[] = "Unable to create a transcode pipeline to transcode other encoding to VXChar";

namespace {

constexpr size_t kContentTypeLength = 24;   // "application/octet-stream"

// What the transport holds in the authenticator's object.
struct kernel_auth_state {
    vx_kernel *kernel;
    vx_extension *http;         // the kernel's "vxhttp"
    vx_pipeline *transcoder;    // byte strings to VXChar
};

const kernel_auth_state *state_of(const rux_authenticator *a)
{
    return static_cast<const kernel_auth_state *>(a->object);
}

// A text in VXChar, converted by the kernel's transcoder into a zeroed buffer of 4 × (n + 1)
// bytes, so the text always ends with a 0 unit.
struct vx_text {
    VXChar *units = nullptr;
    size_t count = 0;     // VXChar units of the text
    size_t bytes = 0;     // the buffer's size
    ~vx_text() { qv_free(units); }
};

bool to_vxchar(vx_pipeline *transcoder, const char *text, vx_text *out)
{
    const size_t n = strlen(text);
    if (n > (SIZE_MAX / sizeof(VXChar)) - 1)
        return false;
    out->bytes = sizeof(VXChar) * (n + 1);
    out->units = static_cast<VXChar *>(qv_alloc0(out->bytes));
    return out->units != nullptr &&
           transcoder->convert(transcoder, text, n, out->units, out->bytes, &out->count, 0) == VX_OK &&
           out->count < n + 1;
}

// One POST through the kernel's HTTP extension: the URL and proxy in VXChar, the body pulled
// by the writer and the reply pushed into reply by the reader. The client parameters carry
// no time-out: the kernel's transfer keeps its own.
int32_t post_kernel_auth_transport(const rux_authenticator *authenticator, const char *url, const char *body,
                                   uint32_t length, d_string *reply)
{
    const kernel_auth_state *k = state_of(authenticator);
    const char *proxy = get_buff_d_string(authenticator->proxy);
    vx_text vx_url, vx_proxy, log_name, content_type;
    const bool with_proxy = proxy[0] != '\0';
    if (!to_vxchar(k->transcoder, url, &vx_url) || (with_proxy && !to_vxchar(k->transcoder, proxy, &vx_proxy)) ||
        !to_vxchar(k->transcoder, "rux.log", &log_name) ||
        !to_vxchar(k->transcoder, "application/octet-stream", &content_type))
        return RUX_AUTH_NOT_SENT;

    vx_http_params params{};
    params.url = vx_url.units;
    params.url_bytes = strlen(url);
    if (with_proxy) {
        params.proxy = vx_proxy.units;
        params.proxy_bytes = strlen(proxy);
    }
    params.log_name = log_name.units;
    params.log_name_length = 7;
    vx_http_client *client = k->http->open_client(k->http, &params, nullptr, nullptr);
    if (client == nullptr)
        return 0;
    rux_auth_body_writer writer{{vxhttp_write_request_body_callback}, body, length, 0};
    rux_auth_body_reader reader{{vxhttp_read_response_body_callback}, reply};
    int32_t status = 0;
    const vx_status posted = client->post(client, content_type.units, kContentTypeLength, nullptr, nullptr, nullptr,
                                          nullptr, &status, &writer.ops, &reader.ops, nullptr, nullptr);
    client->destroy(client);
    // A reply that could not be kept whole is no reply.
    return posted == VX_OK || status != 200 ? status : 0;
}

void report_kernel_auth_transport(int32_t status)
{
    if (status == 0)
        write_to_error_log_rux("Unable to connect auth server\n");
    else
        write_to_error_log_rux("Fail to authenticate, auth server return %d\n", status);
}

int addParam_kernel_auth_transport(rux_authenticator *authenticator, const char *name, const char *value)
{
    const kernel_auth_state *k = state_of(authenticator);
    vx_kernel *kernel = k->kernel;
    vx_text vx_name, vx_value;
    if (!to_vxchar(k->transcoder, name, &vx_name) || !to_vxchar(k->transcoder, value, &vx_value))
        return 0;
    // The definition's status is not what decides: a parameter the kernel already knows
    // may refuse a second definition and still take the value.
    kernel->define_parameter(kernel, vx_name.units, vx_name.count, 1, sizeof(VXChar), vx_value.units, vx_value.bytes,
                             nullptr, nullptr);
    vx_status result = VX_STATUS_FAILED;
    return kernel->set_parameter(kernel, vx_name.units, vx_name.count, sizeof(VXChar), vx_value.units, &result) ==
                   VX_OK
               ? 1
               : 0;
}

// Destroys what the kernel edition holds, the kernel last.
void free_kernel_auth_state(kernel_auth_state *k)
{
    if (k->transcoder != nullptr)
        k->transcoder->destroy(k->transcoder);
    if (k->http != nullptr)
        k->http->destroy(k->http);
    vxDestroy(k->kernel);
    qv_free(k);
}

void release_kernel_auth_transport(rux_authenticator *authenticator)
{
    free_kernel_auth_state(static_cast<kernel_auth_state *>(authenticator->object));
    authenticator->object = nullptr;
    authenticator->transport = &RUX_AUTH_HTTP_TRANSPORT;
}

const rux_auth_transport kernel_auth_transport = {
    .post = post_kernel_auth_transport,
    .report = report_kernel_auth_transport,
    .addParam = addParam_kernel_auth_transport,
    .release = release_kernel_auth_transport,
};

// Boots the kernel with its two extensions and the transcoder: the state, or null after the
// raised error with nothing left behind.
kernel_auth_state *boot_kernel_auth_state()
{
    auto *k = static_cast<kernel_auth_state *>(qv_alloc0(sizeof(kernel_auth_state)));
    if (k == nullptr)
        return nullptr;
    char message[VX_BOOT_MESSAGE_CAPACITY];
    int32_t length = sizeof message;
    message[0] = '\0';
    k->kernel = vxBoot(0, nullptr, message, &length);
    if (k->kernel == nullptr) {
        qv_free(k);
        if (message[0] != '\0')   // where the loader looked: no secret in it
            write_to_error_log_rux("%s\n", message);
        QV_RAISE(QV_ERR_ERROR, "%s", RUX_AUTH_NO_KERNEL);
        return nullptr;
    }
    static const VXChar kHttp[] = {'v', 'x', 'h', 't', 't', 'p'};
    static const VXChar kTls[] = {'v', 'x', 'e', 's', 's', 'l'};
    k->http = k->kernel->load_extension(k->kernel, kHttp, 6, 0);
    if (k->http == nullptr || k->http->open_client == nullptr) {
        free_kernel_auth_state(k);
        QV_RAISE(QV_ERR_ERROR, "%s", RUX_AUTH_NO_HTTP);
        return nullptr;
    }
    // Loaded for its effect (the TLS context of https URLs); the record itself is not needed.
    vx_extension *tls = k->kernel->load_extension(k->kernel, kTls, 6, 0);
    if (tls == nullptr) {
        free_kernel_auth_state(k);
        QV_RAISE(QV_ERR_ERROR, "%s", RUX_AUTH_NO_TLS);
        return nullptr;
    }
    tls->destroy(tls);
    vx_transcoding *service = k->kernel->transcoding(k->kernel);
    k->transcoder = service != nullptr ? service->create_pipeline(service, VX_PIPELINE_TO_VXCHAR, 0, 0) : nullptr;
    if (k->transcoder == nullptr) {
        free_kernel_auth_state(k);
        QV_RAISE(QV_ERR_ERROR, "%s", RUX_AUTH_NO_TRANSCODER);
        return nullptr;
    }
    return k;
}

}  // namespace

int boot_rux_authenticator(rux_authenticator *authenticator)
{
    if (authenticator == nullptr)
        return 0;
    if (authenticator->transport == &kernel_auth_transport)
        return 1;
    kernel_auth_state *k = boot_kernel_auth_state();
    if (k == nullptr)
        return 0;
    if (authenticator->transport->release != nullptr)
        authenticator->transport->release(authenticator);
    authenticator->object = k;
    authenticator->transport = &kernel_auth_transport;
    return 1;
}

rux_authenticator *init_rux_authenticator()
{
    rux_authenticator *a = init_plain_rux_authenticator();
    if (a == nullptr || boot_rux_authenticator(a) == 0) {
        free_rux_authenticator(a);
        return nullptr;
    }
    return a;
}

rux_authenticator *from_string_rux_authenticator(const char *servers)
{
    rux_authenticator *a = from_string_plain_rux_authenticator(servers);
    if (a != nullptr && boot_rux_authenticator(a) == 0) {
        free_rux_authenticator(a);
        return nullptr;
    }
    return a;
}

vx_kernel *get_kernel_rux_authenticator(const rux_authenticator *authenticator)
{
    if (authenticator == nullptr || authenticator->transport != &kernel_auth_transport)
        return nullptr;
    return state_of(authenticator)->kernel;
}

vx_status vxhttp_write_request_body_callback(vx_body_writer *writer, const void **data, size_t *length)
{
    auto *w = reinterpret_cast<rux_auth_body_writer *>(writer);
    if (w->done != 0) {
        *data = nullptr;
        *length = 0;
        return VX_STATUS_END_OF_DATA;
    }
    *data = w->body;
    *length = w->length;
    w->done = 1;
    return VX_OK;
}

vx_status vxhttp_read_response_body_callback(vx_body_reader *reader, const void *data, size_t length)
{
    if (length == 0)
        return VX_OK;
    auto *r = reinterpret_cast<rux_auth_body_reader *>(reader);
    return memcat_d_string(r->reply, data, length) ? VX_OK : VX_STATUS_NO_MEMORY;
}
