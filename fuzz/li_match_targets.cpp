// Outside text matched end to end with a small rule set: the first byte chooses the input
// type (plain, detected or forced XML), the chunk size (whole text, or a few bytes, so that
// chunk cuts meet words and multi-byte characters) and the coreference chains; the rest is
// the text. Every concept found must lie inside the text. Seeds: prose, capitals, XML and
// UTF-8 text.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_match.h"
#include "qvkowa/li/li_result.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/tests/li_test_support.h"
#include "qvkowa/tests/pattern_tokenizer.h"
#include "qvkowa/tests/li_trigger_fixture.h"
#include "qvkowa/ti/ti.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/alph_o.h"

namespace {

std::vector<uint32_t> concept_rule(const li *s, const char *name, std::vector<const char *> words)
{
    std::vector<uint32_t> t = {LI_TOP_START_MATCH, LI_TOP_START_PUSH};
    for (const char *w : words)
        t.push_back(li_test::id_of(s, w));
    t.insert(t.end(), {LI_TOP_END_PUSH, li_test::id_of(s, name), LI_TOP_END_MATCH, LI_TOP_SET_PROG_POINTER,
                       LIT_PROGT_CONCEPT_SEQUENCE, 10u});
    return t;
}

// Built once and only read, as a loaded rule set is.
li *match_set()
{
    static li *set = [] {
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        register_qvcl_kinds();
        std::vector<std::string> names;
        for (uint32_t c = 0; c < LI_TOP_NB_CODES; ++c)
            names.push_back("op" + std::to_string(c));
        names.insert(names.end(), {"big", "dog", "_w", "_cap", "BIGDOG", "NAME", "ANY"});
        li *s = li_test::set_with_names(names);
        s->tokenizer = li_test::pattern_tokenizer("[A-Za-z]+,2\n[0-9]+,4\n[.<>/],5\n");
        s->nb_levels = 2;
        s->levels = static_cast<li_trigset **>(qv_alloc0(2 * sizeof(li_trigset *)));
        s->levels[0] = li_test::trigset_of({concept_rule(s, "BIGDOG", {"big", "dog"}),
                                            concept_rule(s, "NAME", {"_cap", "_w"})});
        s->levels[1] = li_test::trigset_of({concept_rule(s, "ANY", {"BIGDOG", "_w"})});
        s->late_trigset = li_test::trigset_of({concept_rule(s, "ANY", {"NAME"})});
        return s;
    }();
    return set;
}

}  // namespace

QV_FUZZ_TARGET(li_match)
{
    if (size == 0)
        return 0;
    li *set = match_set();
    if (set->tokenizer == nullptr)
        return 0;
    std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    text = text.c_str();
    static const int32_t kChunkSizes[] = {0, 1, 2, 3, 5, 8, 13, 8192};
    li_context *options = init_li_context();
    set_input_type_li_context(options, data[0] % 3);
    set_chunk_size_li_context(options, kChunkSizes[(data[0] >> 2) & 7]);
    set_compute_coref_chains_li_context(options, (data[0] >> 5) & 1);
    li_engine *engine = init_li_engine();
    li_result *result = init_li_result();
    add_count_alph_o(set->alphabet);
    sync_alph_ti(engine->lattice, set->alphabet);
    if (match_li(result, text.c_str(), set, options, engine) != 1)
        __builtin_trap();
    // Character positions are byte offsets of the input (of the XML document for XML input).
    for (uint32_t i = 0; i < get_nb_concepts_li_result(result); ++i) {
        uint32_t sc = 0, ec = 0, s = 0, e = 0;
        get_concept_pos_li_result(&sc, &ec, &s, &e, i, result, set);
        if (sc > ec || ec >= text.size() || s >= e)
            __builtin_trap();
    }
    rm_li_result(result, 0);
    rm_li_engine(engine, set, 0);
    rm_li_context(options, 0);
    return 0;
}

QV_FUZZ_SEEDS(li_match)
{
    for (const char *text : {"\x01a big dog barks", "\x05See Big dog and big dog.", "\x1d\xC3\xA9t\xC3\xA9 big dog",
                             "\x02<doc><t>big dog</t><u>Rex</u></doc>", "\x00<p>big dog</p>", "\x21One Two three"})
        sink.add(std::string(text, 1) + (text + 1));
}
