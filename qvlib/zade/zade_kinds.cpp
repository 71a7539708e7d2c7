// This library's rows in the shells' registries of kinds.
#include "zade/zade_kinds.h"

#include "zade/alph_o.h"
#include "zade/hash_alph.h"

namespace {

const alph_o_kind alphabet_kinds[] = {
    // tag                   name                  reader                          relocator
    {ALPH_HASH_STRING, "hash_string", read_alph_o_hash_string, nullptr},
    {ALPH_STATIC_HASH_STRING, "static_hash_string", read_alph_o_static_hash_string, nullptr},
    {ALPH_HASH_ALPH, "hash_alph", nullptr, nullptr},   // never written: a copy lives and dies with its user
};

}  // namespace

int register_zade_kinds()
{
    int ok = 1;
    for (const alph_o_kind &kind : alphabet_kinds)
        ok &= register_alph_o_kind(kind);
    return ok;
}
