// The kernel edition of the result authenticator, _rux_mox's: the exchange of
// rux_authenticator.h with its POSTs through the host kernel's HTTP extension "vxhttp"
// (the kernel booted through qvhost/vxboot.h), and -mox_params as kernel parameters. The
// kernel is booted once when the authenticator is made; queries only read it. _rux does
// not link this module and needs no kernel image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvhost/vxkernel.h"
#include "qvrux/rux_authenticator.h"

// The error texts of a kernel edition that cannot be made.
extern const char RUX_AUTH_NO_KERNEL[];        // "Unable to load vx"
extern const char RUX_AUTH_NO_HTTP[];          // "Unable to load vxhttp extension"
extern const char RUX_AUTH_NO_TLS[];           // "Unable to load vxessl extension"
extern const char RUX_AUTH_NO_TRANSCODER[];    // "Unable to create a transcode pipeline ..."

// init_ boots the host kernel (the boot loader's places: VXMK, VXPATH, the built-in install
// list), loads "vxhttp" and "vxessl" and makes the transcoder; a failure raises an error
// (code 0) with one of the RUX_AUTH_NO_ texts, the loader's own reason going to the error
// log first, and gives null when the handler returns. from_string_ reads the server table
// first (as from_string_plain_rux_authenticator: a malformed one boots nothing).
rux_authenticator *init_rux_authenticator();
rux_authenticator *from_string_rux_authenticator(const char *servers);
// Moves an authenticator on our own transport to the kernel's, as init_ does: 1 (also when
// already there), or 0 after the raised error with the authenticator left as it was. Its
// failure lines: "Unable to connect auth server\n" and "Fail to authenticate, auth server
// return %d\n"; its parameters are defined and set in the kernel (both texts converted to
// VXChar).
int boot_rux_authenticator(rux_authenticator *authenticator);
// The booted kernel (borrowed), or null for an authenticator on another transport.
vx_kernel *get_kernel_rux_authenticator(const rux_authenticator *authenticator);

// Host callbacks of the kernel's POST. The writer hands out the whole body on its first
// call and VX_STATUS_END_OF_DATA (no data, length 0) on every later one; the reader
// appends each piece to reply. Both return VX_OK, the reader VX_STATUS_NO_MEMORY when the
// reply cannot grow.
struct rux_auth_body_writer {
    vx_body_writer ops;         // vxhttp_write_request_body_callback
    const char *body;
    uint32_t length;
    int32_t done;               // 1 once the body was handed out
};
struct rux_auth_body_reader {
    vx_body_reader ops;         // vxhttp_read_response_body_callback
    d_string *reply;
};
vx_status vxhttp_write_request_body_callback(vx_body_writer *writer, const void **data, size_t *length);
vx_status vxhttp_read_response_body_callback(vx_body_reader *reader, const void *data, size_t length);
