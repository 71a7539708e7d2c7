// The lattice's alphabet: a working copy of the fact engine's alphabet, borrowed from the
// scratch engine's morphology engine per extraction, so that new words never touch the
// shared engine; or an alphabet set when the engine is a set.
#include "qvfs/alph/alph_kinds.h"
#include "qvmrph/mrph_engine.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tei/tei_fso.h"
#include "zade/alph_o.h"

namespace {

void forget_alph(tei *lattice)
{
    lattice->alphabet = nullptr;
    lattice->graph->alphabets[0] = nullptr;
}

}  // namespace

void set_alph_tei(tei *lattice, alph_o *engine_alphabet, lei_engine *scratch)
{
    if (lattice->alphabet == nullptr) {
        lattice->alphabet = get_alph_cp_mrph_engine(scratch->mrph_engine, engine_alphabet);
        lattice->graph->alphabets[0] = lattice->alphabet;
    }
    if (lattice->graph->alphabets[1] == nullptr) {
        alph_o *indices = new_alp_int_alph_o(ALP_INT_PLAIN);
        if (indices != nullptr)
            add_count_alph_o(indices);
        lattice->graph->alphabets[1] = indices;
    }
}

// Both forms leave no pointer to what they gave back.
void release_alph_tei(tei *lattice, lei_engine *scratch)
{
    if (lattice->alphabet == nullptr)
        return;
    if (get_object_type_alph_o(lattice->alphabet) == ALPH_SET)
        rm_alph_o(lattice->alphabet, 0);
    else
        release_alph_cp_mrph_engine(scratch->mrph_engine, lattice->alphabet);
    forget_alph(lattice);
}

void release_tei(tei *lattice, lei_engine *scratch)
{
    release_alph_tei(lattice, scratch);
}
