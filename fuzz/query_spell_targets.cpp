// Fuzz target of the query spelling run: any bytes as a query, in either mode, through a
// keyed thread speller, a keyed dictionary speller or no key, with blocking bytes, URL
// blocking and a special speller triggered by "find". Every word's byte span must lie in
// the query, and the query rebuilt with the top suggestions must be made without harm.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "speller_samples.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/shared_uses.h"
#include "qvtkzo/case.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/query_speller/query_spell.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/query_speller/query_speller_context.h"
#include "zedaziz/query_speller/query_speller_result.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_core_build.h"
#include "zedaziz/speller/speller_multi.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_tokenizer.h"

using qv_fuzz::MemFile;

namespace {

const char *const kWords[] = {"a", "an", "and", "book", "cat", "coal", "coat", "find", "new", "the", "york"};
const char kPhase[] = "1\t0\tmandatory\n1\t0\tdo_insertion\n1\t0\tdo_deletion\n1\t0\tdo_transposition\n"
                      "1\t0\tdo_replacement\n1.5\t0\tthreshold\n";

thread_speller *sample_thread_speller()
{
    speller *sp = new_speller();
    speller_core *core = build_speller_core(kWords, sizeof kWords / sizeof kWords[0], english_phonetic_code, 1);
    if (sp == nullptr || core == nullptr || set_core_speller(sp, core) == 0)
        std::abort();
    MemFile phase(reinterpret_cast<const uint8_t *>(kPhase), sizeof kPhase - 1);
    set_phase_speller(sp, read_ascii_speller_phase(phase.get()), 0);
    thread_speller *ts = init_thread_speller(sp, nullptr);
    if (ts == nullptr)
        std::abort();
    return ts;
}

fso *trigger(const char *word)
{
    at_l13 *a = init_at_l13(16);
    if (a == nullptr)
        std::abort();
    add_state_atl13(a);
    add_path_tree_atl13(a, 0, word, AT_L13_TERMINAL);
    fso *f = at_l13_to_fsobject(a);
    if (f == nullptr)
        std::abort();
    take_shared_use(f->count);
    return f;
}

// One query speller for the process: "en" a keyed thread speller, "dict" a dictionary
// speller over the same one, and a special speller for queries of at most 3 tokens.
query_speller *sample_query_speller()
{
    static query_speller *qs = [] {
        qv_fuzz::start_spellers();
        thread_speller *ts = sample_thread_speller();
        take_shared_use(ts->count);   // the process keeps its own use
        query_speller *made = init_query_speller();
        thread_speller *none = nullptr;
        const uint32_t lang = 2;
        if (made == nullptr)
            std::abort();
        made->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z0-9]"));
        made->ms = build_multi_speller(1, nullptr, &none, nullptr, &lang, nullptr);
        made->cs = init_case_semantic();
        const int arrays = allocate_special_query_speller(made, 1);
        rspeller *rs = init_rspeller();
        if (made->tokenizer == nullptr || made->ms == nullptr || made->cs == nullptr || arrays == 0 || rs == nullptr)
            std::abort();
        take_shared_use(made->tokenizer->count);
        take_shared_use(made->ms->count);
        take_shared_use(made->cs->count);
        made->special[0] = ts;
        take_shared_use(ts->count);
        made->max_query_words[0] = 3;
        made->first_triggers[0] = trigger("find");
        made->next_triggers[0] = trigger("book");
        made->nb_special = 1;
        made->max_words_trigger = 2;
        rs->ts = ts;
        take_shared_use(ts->count);
        if (add_key_speller_query_speller(made, "en", ts) == 0 || add_key_rspeller_query_speller(made, "dict", rs) == 0)
            std::abort();
        return made;
    }();
    return qs;
}

}  // namespace

// Input: a switch byte (1 suggest mode, 2 URL blocking, 4 the "dict" key, 8 no key, 16
// special spellers off, 32 preserve case off), a blocking byte (0 none), then the query,
// cut at its first zero byte.
QV_FUZZ_TARGET(query_spell)
{
    if (size < 2)
        return 0;
    query_speller *qs = sample_query_speller();
    const uint8_t switches = data[0];
    std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    text.resize(strlen(text.c_str()));
    query_speller_context *context = init_query_speller_context();
    query_speller_engine *engine = init_query_speller_engine(qs);
    query_speller_result *result = init_query_speller_result();
    d_string *out = init_d_string(100);
    if (context != nullptr && engine != nullptr && result != nullptr && out != nullptr) {
        const char blocking[2] = {static_cast<char>(data[1]), 0};
        set_spell_block_char_query_speller_context(context, blocking);
        set_block_urls_query_speller_context(context, (switches & 2) != 0);
        if ((switches & 8) == 0)
            set_active_key_query_speller_context(context, (switches & 4) != 0 ? "dict" : "en", qs);
        context->special_dictionaries = (switches & 16) == 0;
        set_preserve_case_structure_query_speller_context(context, (switches & 32) == 0);
        const int mode = (switches & 1) != 0 ? QUERY_SPELL_MODE_SUGGEST : QUERY_SPELL_MODE_SPELL;
        const uint32_t n = spell_query_query_speller_impl(result, text.c_str(), qs, context, engine, mode);
        for (uint32_t w = 0; w < n; w++) {
            const int32_t start = get_char_start_query_speller_result(w, result);
            const int32_t end = get_char_end_query_speller_result(w, result);
            if (start < 0 || start > end || static_cast<size_t>(end) >= text.size())
                std::abort();
            for (uint32_t k = 0; k < nb_suggestions_for_word_query_speller_result(w, result); k++)
                if (nth_suggestion_query_speller_result(out, w, k, result) != 1)
                    std::abort();
        }
        clear_d_string(out);
        apply_top_suggestions_query_speller(out, text.c_str(), qs, context, engine, mode);
        is_correct_query_speller(text.c_str(), qs, context, engine);
    }
    free_d_string(out);
    rm_query_speller_result(result, 0);
    if (engine != nullptr)
        rm_query_speller_engine(engine, qs, engine->owner);
    if (context != nullptr)
        rm_query_speller_context(context, context->owner);
    return 0;
}

QV_FUZZ_SEEDS(query_spell)
{
    const auto seed = [&](uint8_t switches, char blocking, const std::string &text) {
        sink.add(std::string(1, static_cast<char>(switches)) + blocking + text);
    };
    seed(0, 0, "the cta and coal");
    seed(1, 0, "new yrok");
    seed(4, 0, "new yrok cta");
    seed(5, 0, "boook coat");
    seed(0, 0, "find cta");
    seed(0, 0, "nwe book cta");
    seed(2, '@', "mail jo@example.com cta");
    seed(8, 0, "Cta NEW YROK");
    seed(16, 0, "find cta boook");
    seed(32, 0, "THE CTA");
}
