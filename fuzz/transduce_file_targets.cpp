// The line applications of a transducer reading outside text: lines of any length and any
// bytes, through the intersection, the sequential walk, the bounded simulation and the
// numbers-to-words walk of a small word transducer; and its application to a file of
// saved automata.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/fso_transduce_file.h"
#include "qvfs/core/props.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::select_reader;
using qv_fuzz::selected;
using qv_fuzz::Selected;

namespace {

void register_kinds()
{
    static const int registered = register_qvfs_kinds();
    (void)registered;
}

// cat -> kot | gat, dog -> pes, a loop of a -> b on a final state of its own branch.
fso *words_transducer()
{
    // The two words of a pair must have the same length: the loop below stops at the end of the
    // first and reads the second at the same index.
    static const char *const pairs[][2] = {{"cat", "kot"}, {"cat", "gat"}, {"dog", "pes"}, {"do", "ok"}};
    tr_l143 *tr = init_tr_l143(16);
    add_state_tr_l143(tr);
    for (const auto &pair : pairs) {
        // Each pair starts again from state 0 and builds its own branch, so nothing is shared
        // between cat:kot and cat:gat, and two cells leave the start on c.
        uint32_t s = 0;
        for (size_t i = 0; pair[0][i] != 0; i++) {
            // The call returns the number of states after the addition, so the new state's index
            // is one less.
            const uint32_t t = add_state_tr_l143(tr) - 1;
            add_tr_trl143_ordered(tr, s, static_cast<unsigned char>(pair[0][i]), static_cast<unsigned char>(pair[1][i]),
                                  t);
            s = t;
        }
        set_type_tr_l143(tr, s, 5);
    }
    // This branch turns a run of one or more a into as many b: aaa gives bbb. It lets a line of
    // any length be accepted.
    const uint32_t loop = add_state_tr_l143(tr) - 1;
    add_tr_trl143_ordered(tr, 0, 'a', 'b', loop);
    add_tr_trl143_ordered(tr, loop, 'a', 'b', loop);
    set_type_tr_l143(tr, loop, 5);
    return tr_l143_to_fsobject(tr);
}

}   // namespace

QV_FUZZ_TARGET(transduce_file)
{
    register_kinds();
    Selected s;
    if (!select_reader(data, size, 5, &s))
        return 0;
    fso *f = words_transducer();
    MemFile in(s.data, s.size);
    // The temporary file vanishes when it is closed, so runs leave nothing behind.
    FILE *out = std::tmpfile();
    if (f != nullptr && in.get() != nullptr && out != nullptr) {
        if (s.which == 0) {
            trans_file_work work;
            // The work record is used and freed only if its setup returned 1.
            if (init_trans_file_work(&work, f, 0) == 1) {
                apply_trans_file_fso_buff(out, in.get(), f, 0, '/', 1, &work);
                free_trans_file_work(&work);
            }
        } else if (s.which == 1) {
            apply_sequ_trans_file_fso(out, in.get(), f, 0, '/', 1);
        } else if (s.which == 2) {
            apply_trans_maxpath_file_fso(out, in.get(), f, 0, 1, 4, 1);
        } else if (s.which == 3) {
            apply_trans_n_to_string_file_fso(out, in.get(), f, 1, 0, '/', 1);
        } else {
            // This reader expects saved automata, not lines, which is why it has a seed of its
            // own.
            apply_trans_to_aut_fso(out, in.get(), f, 0);
        }
    }
    if (out != nullptr)
        p_fclose(out);
    rm_fsobject(f);
    return 0;
}

QV_FUZZ_SEEDS(transduce_file)
{
    // The lines cover a known word, a CRLF ending, an empty line, an unknown word, 2000 letters
    // for the loop, and a number for the numbers-to-words walk.
    const std::string lines = "cat\ndog\r\ndo\n\nzzz\n" + std::string(2000, 'a') + "\n12\n";
    for (unsigned which = 0; which < 4; which++)
        sink.add(selected(which, lines));
    register_kinds();
    at_l13 *a = init_at_l13(8);
    add_state_atl13(a);
    // The transducer accepts each of these words: cat gives kot and gat, do gives ok, aaa gives
    // bbb.
    for (const char *w : {"cat", "do", "aaa"})
        add_path_tree_atl13(a, 0, w, 5);
    fso *g = at_l13_to_fsobject(a);
    sink.add(selected(4, bytes_written([g](FILE *file) {
                          // A bare type header stands between two copies of the automaton. The &&
                          // chain stops at the first failed write.
                          return save_fso_std(file, g) == 1 && write_file_type(file, 106, 777) == 1 &&
                                 save_fso_std(file, g) == 1;
                      })));
    rm_fsobject(g);
}
