// Readers of grammars: the rtn and rtn_l44 stream forms, the rtn memory image mapped from
// a file, and grammar files. What is read parses and flattens a sentence within small
// bounds, so tables that let a walk leave their arrays would show.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_lt44.h"
#include "qvltk/rtn.h"
#include "qvltk/rtn_earley.h"
#include "qvltk/rtn_flatten.h"
#include "qvstd/mem_image.h"
#include "zade/alph_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

namespace {

// The grammar stays the caller's: each target calls rm_rtn once this returns, so nothing here may
// free it.
void use_rtn(const rtn *g)
{
    if (g->automaton == nullptr || alph_rtn(g) == nullptr)
        return;
    earley_rtn_engine *e = init_earley_parse_dag_rtn_engine(nullptr);
    set_limits_earley_parse_dag_rtn_engine(e, {.max_sets = 200, .max_configurations = 500, .max_stack = 50});
    if (alph_rtn(g)->owner == 0 && alph_rtn(g)->count == 0)
        alph_rtn(g)->count = 1;   // the sentences share it with the grammar
    // The first text is a sentence of the sample grammar (*NP gives the cat, *V gives sleeps); the
    // last has no words at all. Parse results are ignored, since only the walk matters.
    for (const char *text : {"the cat sleeps", "a", ""}) {
        at_l44 *sentence = init_at_l44(8);
        at_l44 *dag = init_at_l44(8);
        set_alph_o_at_l44(sentence, alph_rtn(g));
        // Roomier than any text above: the longest has 14 characters, 15 with its terminator. A
        // longer text added to the list needs this size checked.
        std::vector<char> buffer(32);
        line_to_at_l44(sentence, text, ' ', buffer.data());
        (void)earley_parse_dag_rtn_buff(dag, sentence, g, e, 1, nullptr);
        free_at_l44(dag);
        free_at_l44(sentence);
    }
    free_earley_parse_dag_rtn_engine(e);
    // The engine is gone by now and its limits with it, so flattening carries a bound of its own.
    const flatten_limits small{.max_states = 200};
    rm_fsobject(flatten_rtn(g, 1, &small));
}

rtn *sample_rtn()
{
    const std::string text = "*S = *NP *V\n*NP = the cat\n*NP = ? dog\n*V = sleeps\n";
    MemFile in(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    return build_from_gram_file_rtn(in.get(), "*S");
}

rtn *sample_rtn_with_image()
{
    rtn *g = sample_rtn();
    at_lt44 *lt = fsobject_to_at_lt44(g->automaton);
    lt->alph = alph_rtn(g);
    // The converted automaton refers to the grammar's alphabet as a second holder, so the count
    // goes up before the conversion back.
    add_count_alph_o(lt->alph);
    adjust_to_new_fso_rtn(g, at_lt44_to_fsobject(lt));
    return g;
}

}  // namespace

QV_FUZZ_TARGET(rtn)
{
    Selected s;
    if (!select_reader(data, size, 3, &s))
        return 0;
    MemFile in(s.data, s.size);
    // The selector matches the first argument of selected() in the seeds: 0 for the rtn stream, 1
    // for rtn_l44, 2 for grammar text.
    if (s.which == 0) {
        if (rtn *g = read_rtn(in.get())) {
            use_rtn(g);
            rm_rtn(g, 0);
        }
    } else if (s.which == 1) {
        if (rtn_l44 *l = read_rtn_l44(in.get())) {
            if (rtn *g = rtn_l44_to_rtn(l)) {
                use_rtn(g);
                rm_rtn(g, 0);
            }
            // Released after the rtn made from it, which is used and removed first.
            rm_rtn_l44(l, 0);
        }
    } else if (rtn *g = build_from_gram_file_rtn(in.get(), "*S")) {
        use_rtn(g);
        rm_rtn(g, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(rtn)
{
    rtn *g = sample_rtn();
    sink.add(selected(0, bytes_written([&](FILE *f) { return write_rtn(f, g) == 1; })));
    rm_rtn(g, 0);
    rtn_l44 *l = nested_str_to_rtn_l44("(S (NP the cat NP) sleeps S)");
    sink.add(selected(1, bytes_written([&](FILE *f) { return write_rtn_l44(f, l) == 1; })));
    rm_rtn_l44(l, 0);
    // Written by hand as text, so it needs no writer; the last line names *X with nothing on its
    // right-hand side.
    sink.add(selected(2, "*S = *NP *V\n*NP = the !{big cat}\n*V = sleeps\n*X\n"));
}

QV_FUZZ_TARGET(rtn_image)
{
    return qv_fuzz::read_mapped_image(data, size, 1, [&](unsigned, void *map, const image_extent *extent) {
        if (rtn *g = offset_pointers_rtn(map, extent)) {
            use_rtn(g);
            rm_rtn(g, 0);
        }
    });
}

QV_FUZZ_SEEDS(rtn_image)
{
    rtn *g = sample_rtn_with_image();
    sink.add(selected(0, bytes_written([&](FILE *f) { return serialize_to_file_rtn(f, g) > 0; })));
    rm_rtn(g, 0);
}
