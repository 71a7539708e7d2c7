#include "qvkowa/li/li_match_trigset.h"

int match_trigset_li(trigset_match_result *, ti *, const li *, const li_trigset *, const li_context *, li_engine *,
                     uint32_t)
{
    return 0;
}

int is_field_constraint_matched(uint32_t, uint32_t, const ti *)
{
    return 1;
}
