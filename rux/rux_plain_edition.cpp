// The _rux edition: result authorisation over our own HTTP client, with no kernel image;
// -mox_params pass the option check and mean nothing; -h prints on standard output.
#include "qvrux/rux_edition.h"

const rux_edition RUX_PLAIN_EDITION = {
    .name = "_rux",
    .help_on_stdout = 1,
};
