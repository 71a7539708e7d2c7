// Until the spelling corrector joins the build, no configuration yields a speller.
#include "qvix/query_speller.h"

query_speller *load_txt_query_speller(const char *path)
{
    (void)path;
    return nullptr;
}

void rm_query_speller(query_speller *speller)
{
    (void)speller;   // none is ever made
}
