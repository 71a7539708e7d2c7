// The _rux_mox edition: result authorisation through the host kernel's HTTP extension,
// booted when -query makes its authenticator; -mox_params become kernel parameters.
#include "qvrux/rux_authenticator_kernel.h"
#include "qvrux/rux_edition.h"

const rux_edition RUX_MOX_EDITION = {
    .name = "_rux_mox",
    .attachTransport = boot_rux_authenticator,
    .reads_mox_params = 1,
};
