// Outside text that documents for indexing read: tqx lines (text tokenized by another
// program) walked into contexts, Boolean terms decoded, and info text searched for values.
// Every context's words must stand in the word table; every value coded as a field term
// must be valid and decode back to itself, trimmed.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvix/build/coll_context.h"
#include "qvix/build/ig_doc.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_coll.h"
#include "qvix/index/rux_context.h"
#include "qvix/build/tqx_doc.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Walks the text twice over one document, first as a line type and then through the tokenizer.
// Everything made here is also removed here, and a failed init skips the walks but still reaches
// the cleanup.
void walk_lines(const std::string &text, int32_t level)
{
    tokenizer_o *tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[-_A-Za-z0-9]"));
    tqx_doc *tqx = tokenizer != nullptr ? init_tqx_doc(tokenizer) : nullptr;
    doc_o *doc = tqx != nullptr ? tqx_doc_to_doc_o(tqx) : nullptr;
    rux_alph *alph = init_rux_alph();
    rux_context *context = init_rux_context();
    coll_context *config = init_coll_context();
    if (doc != nullptr && alph != nullptr && context != nullptr && config != nullptr) {
        coll_std_type line;
        line.name = "line";
        line.line_type = true;
        line.fields = {"line"};
        line.defaults = {""};
        config->std_types.push_back(line);
        tqx->doc->alph = alph;
        tqx->doc->context = config;
        // Text, word table and configuration must all be in place before the line mode is set and
        // the first context is asked for.
        strcpy_d_string(tqx->doc->text, text.c_str());
        set_line_mode_tqx_doc(tqx, 0);
        context->level = level;
        for (rux_context *c = doc->getFirstContext(doc, context, nullptr); c != nullptr;
             c = doc->getNextContext(doc, context, nullptr)) {
            // Tokens are ids into alph, so an id without a string there means a context refers to
            // a word that was never entered.
            for (uint32_t i = 0; i < c->nb_tokens; i++)
                if (get_string_rux_alph(alph, static_cast<uint32_t>(get_at_dl_tab(c->tokens, i))) == nullptr)
                    abort();
            // At the levels that carry written forms, a context may have fewer of them than tokens
            // but not more.
            if (level >= RUX_CONTEXT_CASES && c->nb_written_forms > c->nb_tokens)
                abort();
        }
        // The other types go through the tokenizer, sentence by sentence or whole.
        line.line_type = false;
        // push_back stored a copy, so changing line alone would leave the configuration on the
        // line type; the entry itself has to be replaced before the mode is set again.
        config->std_types[0] = line;
        set_line_mode_tqx_doc(tqx, 0);
        // The body is empty on purpose: this walk has only to run to its end, and its words are
        // not checked.
        for (rux_context *c = doc->getFirstContext(doc, context, nullptr); c != nullptr;
             c = doc->getNextContext(doc, context, nullptr)) {
        }
        // The table and the configuration are removed below before the document is, so it must let
        // go of them first or it would keep pointers to freed memory.
        tqx->doc->alph = nullptr;
        tqx->doc->context = nullptr;
    }
    rm_coll_context(config, 0);
    rm_rux_context(context, 0);
    rm_rux_alph(alph, 0);
    // Once wrapped, tqx is released through doc; it is removed directly only when no wrapper was
    // made, so it is never released twice.
    if (doc != nullptr)
        doc->rmO(doc);
    else
        rm_tqx_doc(tqx, 0);
    rm_tokenizer_o(tokenizer, 0);
}

// Decodes one line in two ways that must agree on its kind, then codes the same line as a value
// and decodes it back.
void check_terms(const std::string &piece)
{
    d_string *a = init_d_string(16), *b = init_d_string(16), *term = init_d_string(16);
    // Lack of memory is no finding, so the piece is skipped rather than aborted on.
    if (a == nullptr || b == nullptr || term == nullptr) {
        free_d_string(a);
        free_d_string(b);
        free_d_string(term);
        return;
    }
    const int kind = get_boolean_string_ig_doc(a, piece.c_str());
    if (get_boolean_field_and_term_ig_doc(a, b, piece.c_str()) != kind)
        abort();
    get_original_boolean_string_ig_doc(a, piece.c_str(), 1);
    // This holds one way only: a valid term must be of kind 1, but a piece of kind 1 need not be
    // valid.
    if (is_valid_rux_boolean_term(piece.c_str()) == 1 && kind != 1)
        abort();
    // The piece as a value: its term is valid and decodes to the value, white space trimmed.
    std::string value(piece.c_str());   // up to a NUL, as a field's text is
    // A result other than 1 means no term was made for this value, and the round trip is skipped.
    if (get_boolean_term_ig_doc(term, "f0", value.data(), static_cast<unsigned>(value.size())) == 1) {
        if (is_valid_rux_boolean_term(get_buff_d_string(term)) != 1 ||
            get_boolean_field_and_term_ig_doc(a, b, get_buff_d_string(term)) != 1 ||
            strcmp(get_buff_d_string(a), "f0") != 0)
            abort();
        // Trimming works on positions: for "\t Red car " first stops at 2 and end at 9, leaving
        // the 7 bytes "Red car". A value of white space alone gives first == end and must decode
        // to an empty string.
        size_t first = 0, end = value.size();
        // isspace is undefined for negative values, so bytes above 127 need the cast.
        while (first < end && isspace(static_cast<unsigned char>(value[first])))
            first++;
        while (end > first && isspace(static_cast<unsigned char>(value[end - 1])))
            end--;
        if (value.compare(first, end - first, get_buff_d_string(b)) != 0)
            abort();
    }
    free_d_string(a);
    free_d_string(b);
    free_d_string(term);
}

void search_info(const std::string &text)
{
    ig_doc *doc = init_ig_doc(nullptr);
    coll_context *config = init_coll_context();
    if (doc != nullptr && config != nullptr) {
        strcpy_d_string(doc->info, text.c_str());
        doc->context = config;
        // Besides plain names, this tries an empty one and one that itself holds "=", the sign
        // that parts name and value in the text.
        for (const char *name : {"x", "rank", "", "a=b"}) {
            (void)get_number_from_info_field_ig_doc(doc, name);
            (void)get_float_from_info_field_ig_doc(doc, name);
        }
        config->sort_field = "rank=";
        (void)int_sorter_ig_doc(doc);
        // config is removed before doc, so the document must not still point to it.
        doc->context = nullptr;
    }
    rm_coll_context(config, 0);
    rm_ig_doc(doc, 0);
}

}  // namespace

QV_FUZZ_TARGET(ig_doc_text)
{
    qv_fuzz::quiet_errors();
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::string line_text(text.c_str());   // a unit text ends at its first NUL
    // The parity of the size picks the level, so adding one byte to an input moves it to the other
    // one.
    walk_lines(line_text, size % 2 == 0 ? RUX_CONTEXT_CASES : RUX_CONTEXT_FILE);
    size_t start = 0;
    // With <= the piece after a last newline is checked too: "a\n" gives "a" and then "", and an
    // empty input gives one empty piece.
    while (start <= text.size()) {
        size_t stop = text.find('\n', start);
        if (stop == std::string::npos)
            stop = text.size();
        check_terms(text.substr(start, stop - start));
        start = stop + 1;
    }
    search_info(line_text);
    return 0;
}

QV_FUZZ_SEEDS(ig_doc_text)
{
    sink.add("the/SKIP2/NUM_/big/dog\n\nParis/iPod/SKIP/NUM_\n ");
    // The digits in SKIP99999999999 exceed what 32 bits hold, and the doubled slashes make empty
    // words.
    sink.add("/SKIP1/A_/x/y/SKIP3/B_C_/z/SKIP99999999999/D_\nSKIP1/SKIP2/A_//\n");
    sink.add("xybt-color-x82x101x100\nstbt-color-x82\nxybt-my_field-x82\nxybt-color-x338x\nxybt-nodash\n");
    sink.add("x=12\nlat=-4.5e1\nrank=rank=7\n\t Red car \n");
    // This seed is made by the coder itself, so it follows the current form of a term; the 7 is
    // the length of "Red car".
    d_string *term = init_d_string(16);
    if (term != nullptr && get_boolean_term_ig_doc(term, "color", "Red car", 7) == 1)
        sink.add(std::string(get_buff_d_string(term)) + "\n");
    free_d_string(term);
    sink.add("");
}
