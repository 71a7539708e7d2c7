// lgrep_file: linguistic grep over every line of a stream, results printed line by line.
#include <functional>

#include "qvfs/algo/fso_grep.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/line_reader.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtcat/lgrep/lgrep.h"

namespace {

// Greps each line of in with grep (the line, the engine, the spans, the replacements: the
// number of matches) and prints the line's results; one engine, one span table and one
// replacement string serve the whole stream. chop: a line is also cut at a CR or LF left
// inside it. The total number of matches.
using line_grep = std::function<uint32_t(const char *, tag_engine *, dl_tab *, d_string *)>;

uint64_t grep_stream(FILE *out, FILE *in, display_context *context, bool chop, bool substitutes, const line_grep &grep)
{
    if (in == nullptr)
        return 0;
    tag_engine *e = init_tag_engine();
    if (e == nullptr)
        return 0;
    dl_tab *positions = get_dl_mrph_engine(e->mrph_engine);
    d_string *replacements = get_ds_mrph_engine(e->mrph_engine);
    uint64_t total = 0;
    if (positions != nullptr && replacements != nullptr) {
        line_reader lines(in);
        while (lines.next()) {
            char *line = lines.text();
            if (chop)
                pup_chop(line);
            clear_d_string(replacements);
            const uint32_t n = grep(line, e, positions, replacements);
            total += n;
            if (out == nullptr || context == nullptr)
                continue;
            if (substitutes)
                display_sed_grep_results(out, line, n, positions, get_buff_d_string(replacements), context,
                                         e->p_engine);
            else
                display_grep_results(out, line, n, positions, context, e->p_engine);
        }
    }
    release_dl_mrph_engine(e->mrph_engine, positions);
    release_ds_mrph_engine(e->mrph_engine, replacements);
    rm_tag_engine(e, 0);
    return total;
}

}  // namespace

uint64_t lgrep_file(FILE *out, FILE *in, fso *pattern, wdic *w, tokenizer_o *tk, display_context *context)
{
    return grep_stream(out, in, context, true, false, [&](const char *line, tag_engine *e, dl_tab *p, d_string *) {
        return lgrep_str(p, line, pattern, w, tk, e);
    });
}

uint64_t lgrep_lexical_file(FILE *out, FILE *in, fso *pattern, tokenizer_o *tk, display_context *context)
{
    return grep_stream(out, in, context, true, false, [&](const char *line, tag_engine *e, dl_tab *p, d_string *) {
        return lgrep_lexical_str(p, line, pattern, tk, e);
    });
}

uint64_t lgrep_file_with_wtagger(FILE *out, FILE *in, fso *pattern, wtagger *t, display_context *context)
{
    return grep_stream(out, in, context, false, false, [&](const char *line, tag_engine *e, dl_tab *p, d_string *) {
        return lgrep_str_with_wtagger(p, line, pattern, t, e);
    });
}

uint64_t lgrep_rtn_file(FILE *out, FILE *in, fso *pattern, const rtn *grammar, wdic *w, void *unused,
                        display_context *context)
{
    return grep_stream(out, in, context, true, true, [&](const char *line, tag_engine *e, dl_tab *p, d_string *r) {
        return lgrep_sedrtn_str(p, r, line, pattern, grammar, w, unused, e);
    });
}

uint64_t lgrep_rtn_file_with_wtagger(FILE *out, FILE *in, fso *pattern, const rtn *grammar, wtagger *t,
                                     display_context *context)
{
    return grep_stream(out, in, context, true, true, [&](const char *line, tag_engine *e, dl_tab *p, d_string *r) {
        return lgrep_sedrtn_str_with_wtagger(p, r, line, pattern, grammar, t, e);
    });
}

int lgrep_file_tkize_sentence()
{
    return 0;
}
