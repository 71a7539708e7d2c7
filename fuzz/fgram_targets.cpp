// Phrase grammars from outside text: read, expanded into their language under a small
// state bound (a grammar whose language explodes is refused, not expanded), built into a
// plain and a grammar matcher, and the grammar matcher run over a short text. And grammar
// matchers read back from damaged files, matched: the grammar block is stored data.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvltk/fgram_builder.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_match_fgram.h"
#include "qvltk/fpat_result.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"

namespace {

constexpr uint32_t FUZZ_STATE_LIMIT = 2000;   // expansion steps and closures per build

fgram_builder *read_grammar(const char *path)
{
    d_string *error = init_d_string(100);
    fgram_builder *b = load_from_file_fgram_builder(path, error);
    free_d_string(error);
    if (b != nullptr)
        b->state_limit = FUZZ_STATE_LIMIT;
    return b;
}

void release(fpat *m)
{
    if (m != nullptr)
        rm_fpat(m, m->top.owner);
}

}  // namespace

QV_FUZZ_TARGET(fgram)
{
    if (size > 4096)
        return 0;
    qv_fuzz::TempFile file(data, size);
    if (!file.ok())
        return 0;
    for (int use_letters : {0, 1}) {
        fgram_builder *b = read_grammar(file.path());
        release(build_sfgram_fpat(b, use_letters));
        rm_fgram_builder(b, 0);
        b = read_grammar(file.path());
        fpat *m = build_fgram_fpat(b, use_letters);
        if (b != nullptr)
            compute_reverse_fgram_fpat(b);
        rm_fgram_builder(b, 0);
        if (m != nullptr) {
            fpat_result *result = init_fpat_result();
            if (result != nullptr)
                match_string_fgram_fpat(result, "the cat saw a dog, abcab ba", m, 0, 0);
            free_fpat_result(result);
        }
        release(m);
    }
    return 0;
}

QV_FUZZ_SEEDS(fgram)
{
    sink.add("ROOT=*S/3\n*S = a/1 b/2\n");
    sink.add("ROOT=*S\n*S = @D \\20 @W\n*D = t h e\n*D = a\n*W = c a t\n*W = d o g\n");
    sink.add("ROOT=*S\n*S = @X\n*X = a @Y c\n*Y = b\n*Y = b b \n");
    sink.add("ROOT=*S\n*S = *A *A\n*A = *B *B\n*B = a\n*B = b\n*C\nignored line\n");
    sink.add("ROOT=*S\n*S = a *S\n");
    sink.add("ROOT=*S/x\n*S = \\41\\4 /7 =\n*S =\n");
    // 2^30 phrases: refused by the bound.
    std::string exploding = "ROOT=*A0\n";
    for (int i = 0; i < 30; i++)
        exploding += "*A" + std::to_string(i) + " = *A" + std::to_string(i + 1) + " *A" + std::to_string(i + 1) + "\n";
    sink.add(exploding + "*A30 = a\n*A30 = b\n");
}

QV_FUZZ_TARGET(fgram_matcher_file)
{
    qv_fuzz::quiet_errors();
    register_qvltk_kinds();
    qv_fuzz::MemFile in(data, size);
    if (fpat *m = read_fpat(in.get())) {
        fpat_result *result = init_fpat_result();
        if (result != nullptr)
            match_string_fgram_fpat(result, "the cat saw a dog; bac abc", m, 0, 0);
        free_fpat_result(result);
        rm_fpat(m, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(fgram_matcher_file)
{
    register_qvltk_kinds();
    const char *grammars[] = {
        "ROOT=*S\n*S = @D \\20 @W\n*D = t h e\n*D = a\n*W = c a t\n*W = d o g\n",
        "ROOT=*S\n*S = @X\n*X = a @Y c\n*Y = b\n",
    };
    for (const char *grammar : grammars) {
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(grammar);
        qv_fuzz::TempFile file(bytes, std::char_traits<char>::length(grammar));
        fpat *m = file.ok() ? build_fgram_conf_fpat(file.path(), 1) : nullptr;
        if (m == nullptr)
            continue;
        sink.add(qv_fuzz::bytes_written([&](FILE *f) { return write_fpat(f, m) == 1; }));
        rm_fpat(m, 0);
    }
}
