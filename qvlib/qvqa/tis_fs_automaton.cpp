#include "qvqa/tis_fs_automaton.h"

#include <cstring>

#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/mul_l4.h"
#include "qvqa/tis_fs.h"

bool ready_automaton_tis_fs(fso **slot)
{
    if (*slot == nullptr && (*slot = new_fso_mul_l4(MUL_L4_FIRST_CAPACITY, TIS_FS_GRAPH_BANDS)) == nullptr)
        return false;
    clear_fsobject(*slot);
    return true;
}

uint32_t float_letter_tis_fs(float weight)
{
    uint32_t bits;
    std::memcpy(&bits, &weight, sizeof bits);
    return bits;
}

void set_default_letter_tis_fs(fso *f, uint32_t letter)
{
    props *p = f->slots.props(f);
    if (p != nullptr && p->defaults != nullptr && p->dim > 0)
        p->defaults[0] = letter;
}

void finish_exact_graph_tis_fs(tis_fs *graph)
{
    fso *f = graph->graph;
    gmnm_fso(f, 0, nullptr, nullptr, nullptr);
    prune_fso_buff(graph->work, f, nullptr, PRUNE_INTO_RESULT);
    graph->graph = graph->work;
    graph->work = f;
}

void join_spare_graph_tis_fs(tis_fs *graph)
{
    fso *det = det_fsobject(nullptr, graph->spare1, 1);
    if (det == nullptr)
        return;
    fso *joined = union_fso(graph->graph, det);
    rm_fsobject(det);
    if (joined == nullptr)
        return;
    gmnm_fso(joined, 0, nullptr, nullptr, nullptr);
    fso *pruned = prune_fso(joined, PRUNE_INTO_RESULT);
    rm_fsobject(joined);
    if (pruned == nullptr)
        return;
    rm_fsobject(graph->graph);
    graph->graph = pruned;
}
