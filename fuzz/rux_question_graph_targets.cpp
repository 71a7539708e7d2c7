// Graph specification texts of questions (written-out automata, exact and scrambled forms,
// a scrambled form joined to an exact one) built over a small frozen word table: any text
// builds a graph or leaves it empty, and the shared table never gains a word.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvix/index/rux_alph.h"
#include "qvix/qa/rux_question_graph.h"
#include "qvqa/tis_fs.h"

namespace {

rux_alph *frozen_table()
{
    static rux_alph *table = [] {
        rux_alph *t = init_rux_alph();
        for (std::string w : {"what", "is", "capital", "of", "france", "CITY_", "LOCATION_", "was"})
            get_id_rux_alph(t, w.data(), 1, 0, 1, nullptr);
        freeze_rux_alph(t);
        return t;
    }();
    return table;
}

}  // namespace

// The text up to a line feed is the graph's specification; what follows, when present, is
// the scrambled form joined to it.
QV_FUZZ_TARGET(question_graph)
{
    qv_fuzz::quiet_errors();
    rux_alph *table = frozen_table();
    const uint32_t words = table->nb_ids;
    const std::string text = qv_fuzz::text_of(data, size);
    tis_fs *graph = init_tis_fs();
    const size_t cut = text.find('\n');
    graph->text = text.substr(0, cut);
    if (cut != std::string::npos) {
        graph->second_text = text.substr(cut + 1);
        graph->second_flag = 1;
    }
    expand_tis_fs_rux(graph, nullptr, table, nullptr);
    if (table->nb_ids != words)
        abort();
    rm_tis_fs(graph, 0);
    return 0;
}

QV_FUZZ_SEEDS(question_graph)
{
    sink.add("FSO[NB_STATES=3;(STATE=0,TYPE=0):-\"what\":1:0->1;-\"zzz\":1:0->1;"
             "(STATE=1,TYPE=0):-\"is\":0:7->2;-\"?\":0:0->1;(STATE=2,TYPE=5):]");
    sink.add("EXACT[what/(is,?)/CITY_|CITY_|what/is/paris][s/CITY_/LOCATION_,rome]");
    sink.add("EXACT[what/is/CITY_]\nSCRAMBLE[<capital,0>,<CITY_,1>]");
    sink.add("SCRAMBLE[<capital,0>,<of,0>,<CITY_,1>,<france,0>]");
    sink.add("SCRAMBLE[(<CITY_,1>|<capital,0>)]");
    sink.add("NOT A GRAPH");
}
