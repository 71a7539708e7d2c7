// _rux_mox: the full engine as one command-line program, authorising results through the
// host toolkit kernel.
#include "qvrux/rux_edition.h"
#include "qvrux/rux_main.h"

int main(int argc, char **argv)
{
    return run_main_rux(argc, argv, &RUX_MOX_EDITION);
}
