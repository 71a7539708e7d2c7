// Until the spelling corrector joins the build, no configuration yields a speller.
#include "qvix/index/query_speller.h"

#include "qvstd/d_string.h"

// Weak: a program that links the spelling library takes that library's loader instead.
__attribute__((weak)) query_speller *load_txt_query_speller(const char *path)
{
    (void)path;
    return nullptr;
}

void rm_query_speller(query_speller *speller)
{
    (void)speller;   // none is ever made
}

int check_spelling_rux(d_string *out, const char *text, rux *, rux_engine *)
{
    // The query speller loads as none and suggests nothing yet: no word has a replacement.
    strcpy_d_string(out, text);
    return 0;
}
