// Linguistic grep data from outside bytes, and outside text through linguistic grep
// matching. tlgrep_data: the first byte chooses the stream record (read_tlgrep_data) or a
// data file (load_tlgrep_data); what reads is matched against a few texts and written
// again. Seeds: the writer's record of a small grammar's data, of its version 1 form, cut,
// and as a file. tlgrep_match: the input as one text (up to its first NUL) with and without
// longest matches, then as a stream of lines and as HTML through the front end.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "tagger_samples.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvltk/rtn.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/d_string.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/tests/label_paths_support.h"
#include "qvtcat/tlgrep_api/tlgrep_data.h"
#include "qvtcat/tlgrep_api/tlgrep_front.h"
#include "qvtcat/tlgrep_api/tlgrep_match.h"
#include "qvtcat/tlgrep_api/tlgrep_result.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/alph_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

// Noun phrases of "cat" over the small tagger's tags; null after an error.
tlgrep_data *make_sample()
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    wtagger *t = qv_fuzz::small_wtagger();
    if (t == nullptr)
        return nullptr;
    alph_o *alph = t->dictionary->mrph_dic->alph;
    for (const char *text : {"#w", "#cap", "#alpha"})
        inAddString_alph_o(alph, text);
    const std::string rules = "*S = ## *N\n*N = Ns cat\n";
    FILE *f = fmemopen(const_cast<char *>(rules.data()), rules.size(), "r");
    rtn *grammar = f != nullptr ? build_from_gram_file_rtn(f, "*S") : nullptr;
    if (f != nullptr)
        fclose(f);
    tlgrep_data *d = init_tlgrep_data();
    if (grammar == nullptr || d == nullptr) {
        rm_wtagger(t, 0);
        rm_rtn(grammar, 0);
        rm_tlgrep_data(d, 0);
        return nullptr;
    }
    unify_alph_rtn(grammar, alph);
    d->tagger = t;
    t->count++;
    d->rtn = grammar;
    grammar->count++;
    d->pattern = label_paths::tree_of_paths(alph, {"## Ns cat", "## Ns cat ## V3sg runs", "#cap cats"});
    d->lex_syntax = label_paths::tree_of_paths(alph, {"#w WORD CAN Ns"});
    if (d->pattern == nullptr || d->lex_syntax == nullptr) {
        rm_tlgrep_data(d, 0);
        return nullptr;
    }
    d->pattern->count++;
    d->lex_syntax->count++;
    return d;
}

// Made once and kept for the process: the targets only read it.
const tlgrep_data *sample()
{
    static tlgrep_data *d = make_sample();
    return d;
}

// Every span inside the text, every getter within its result.
void match_or_trap(const tlgrep_data *data, const char *text, tlgrep_context *c, tlgrep_engine *e, tlgrep_result *r)
{
    const int32_t n = match_analyze_tlgrep(r, text, data, c, e, nullptr);
    const auto length = static_cast<int32_t>(strlen(text));
    d_string *s = init_d_string(16);
    for (uint32_t k = 0; k < static_cast<uint32_t>(n); k++) {
        const int32_t start = get_char_start_tlgrep_result(k, r), end = get_char_end_tlgrep_result(k, r);
        if (data->tx_data == nullptr && (start < 0 || start > end || end >= length))
            __builtin_trap();
        get_match_string_tlgrep_result(s, k, r);
        get_string_fullanalysis_tlgrep_result(s, k, r);
    }
    free_d_string(s);
    FILE *out = fopen("/dev/null", "w");
    if (out != nullptr) {
        display_tlgrep_result(out, r, c, data, e);
        fclose(out);
    }
}

struct call_objects {
    tlgrep_context *c = init_tlgrep_context();
    tlgrep_engine *e = init_tlgrep_engine();
    tlgrep_result *r = init_tlgrep_result();
    ~call_objects()
    {
        rm_tlgrep_result(r, 0);
        rm_tlgrep_engine(e, 0);
        rm_tlgrep_context(c, 0);
    }
    bool ok() const { return c != nullptr && e != nullptr && r != nullptr; }
};

}  // namespace

QV_FUZZ_TARGET(tlgrep_data)
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    tlgrep_data *d = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_tlgrep_data(in); }, [](const char *path) { return load_tlgrep_data(path); });
    if (d == nullptr)
        return 0;
    {
        call_objects call;
        if (call.ok()) {
            set_show_full_analysis_tlgrep_context(call.c, 1);
            set_show_range_tlgrep_context(call.c, 1);
            for (const char *text : {"the cat runs", "Cats cat cat runs", ""})
                match_or_trap(d, text, call.c, call.e, call.r);
        }
    }
    FILE *out = fopen("/dev/null", "wb");
    if (out != nullptr) {
        write_tlgrep_data(out, d);
        p_fclose(out);
    }
    rm_tlgrep_data(d, 0);
    return 0;
}

QV_FUZZ_SEEDS(tlgrep_data)
{
    const tlgrep_data *d = sample();
    if (d == nullptr)
        return;
    const std::string record = bytes_written([d](FILE *f) { return write_tlgrep_data(f, d) == 1; });
    sink.add(selected(0, record));
    std::string version_1 = record.substr(0, record.size() - 4);
    version_1[4] = 1;
    sink.add(selected(0, version_1));
    sink.add(selected(0, record.substr(0, record.size() / 3)));
    sink.add(selected(1, bytes_written([d](FILE *f) {
                          return write_file_type(f, 1, TLGREP_DATA_TYPE) == 1 && write_tlgrep_data(f, d) == 1;
                      })));
}

QV_FUZZ_TARGET(tlgrep_match)
{
    const tlgrep_data *d = sample();
    if (d == nullptr)
        return 0;
    call_objects call;
    if (!call.ok())
        return 0;
    const std::string text(std::string(reinterpret_cast<const char *>(data), size).c_str());
    for (int longest = 0; longest < 2; longest++) {
        set_longest_match_tlgrep_context(call.c, longest);
        match_or_trap(d, text.c_str(), call.c, call.e, call.r);
    }
    set_show_string_tlgrep_context(call.c, 1);
    FILE *out = fopen("/dev/null", "w");
    for (int html = 0; html < 2 && out != nullptr; html++) {
        set_html_tlgrep_context(call.c, html);
        qv_fuzz::MemFile in(data, size);
        if (in.get() != nullptr)
            match_analyze_file_tlgrep(out, in.get(), call.r, d, call.c, call.e);
    }
    if (out != nullptr)
        fclose(out);
    return 0;
}

QV_FUZZ_SEEDS(tlgrep_match)
{
    sink.add(std::string("the cat runs"));
    sink.add(std::string("Cats\r\ncat cat runs\n\ncat"));
    sink.add(std::string("<p>a <b>cat</b> runs</p>\n<br>cat&amp;cats"));
    sink.add(std::string("cat\0runs", 8));
    sink.add(std::string(""));
}
