// _rux: the plain edition of the same program, authorising results over our own HTTP client
// with no kernel image.
#include "qvrux/rux_edition.h"
#include "qvrux/rux_main.h"

int main(int argc, char **argv)
{
    return run_main_rux(argc, argv, &RUX_PLAIN_EDITION);
}
