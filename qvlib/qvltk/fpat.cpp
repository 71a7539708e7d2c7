// Life cycle and queries of the phrase matcher.
#include "qvltk/fpat.h"

#include "qvfs/core/fso.h"
#include "qvltk/fpat_info.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

// Walks the matcher and, for a union, each member until pred holds.
template <typename Pred> bool any_in_fpat(const fpat *matcher, Pred pred)
{
    // The null test covers both a null matcher given to a query and a null entry in members, so an
    // unreadable member counts as not matching.
    if (matcher == nullptr)
        return false;
    if (pred(matcher))
        return true;
    for (uint32_t i = 0; i < matcher->member_count; i++)
        if (matcher->members != nullptr && any_in_fpat(matcher->members[i], pred))
            return true;
    return false;
}

// Frees what the grammar fields point to but not the record, which rm_fpat still needs. init_fpat
// zeroes the record, so a matcher without a grammar block arrives here with null pointers.
void free_gram_block(fpat *matcher)
{
    rm_fsobject(matcher->gram_machine);
    rm_alph_o(matcher->gram_symbols, 0);
    qv_free(matcher->out_first);
    qv_free(matcher->out_lists);
    qv_free(matcher->sym_closes);
    qv_free(matcher->sym_opens);
    qv_free(matcher->sym_nonterminal);
    qv_free(matcher->gram_tab_a);
    qv_free(matcher->gram_tab_b);
    qv_free(matcher->gram_tab_c);
    qv_free(matcher->gram_text);
}

}  // namespace

// The zeroes already mean something: use count 0, owner tag 0 and no members, so a fresh record is
// a plain matcher that rm_fpat frees when called with owner 0.
fpat *init_fpat() { return static_cast<fpat *>(qv_alloc0(sizeof(fpat))); }

void rm_fpat(fpat *matcher, int32_t owner)
{
    // A call with the wrong owner does not even lower the count.
    if (matcher == nullptr || owner != matcher->top.owner || matcher->top.owner == -1)
        return;
    // With a count of 3, two calls lower it to 2 and then 1, and the third frees the matcher.
    if (matcher->top.count >= 2) {
        matcher->top.count--;
        return;
    }
    rm_fsobject(matcher->forward);
    rm_fsobject(matcher->reversed);
    free_dl_tab(matcher->fail);
    free_gram_block(matcher);
    rm_case_semantic(matcher->case_semantic, 0);
    rm_tokenizer_o(matcher->tokenizer, 0);
    rm_fpat_info(matcher->info, 0);
    // Members are released with the caller's owner, so one with another tag stays alive. This must
    // come before the array holding their pointers is freed.
    if (matcher->members != nullptr)
        for (uint32_t i = 0; i < matcher->member_count; i++)
            rm_fpat(matcher->members[i], owner);
    qv_free(matcher->members);
    qv_free(matcher->char_words);
    rm_static_dl2_tab(matcher->extra, 0);
    qv_free(matcher);
}

tokenizer_o *get_tkzo_fpat(const fpat *matcher) { return matcher == nullptr ? nullptr : matcher->tokenizer; }

int is_case_insensitive_fpat(const fpat *matcher)
{
    return any_in_fpat(matcher, [](const fpat *m) { return m->case_insensitive != 0; }) ? 1 : 0;
}

int should_call_match_word_string_fpat(const fpat *matcher)
{
    return any_in_fpat(matcher, [](const fpat *m) { return m->tokenizer != nullptr; }) ? 1 : 0;
}
