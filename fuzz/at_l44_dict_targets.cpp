// Word lists read into AT_L44 dictionaries: the sorted "word,number" list of the incremental
// builder, byte lines of letters in both modes through the block builder, and the compound-word
// builder over a list file (the first byte chooses).
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/algo/at_l44_incmin.h"
#include "qvfs/algo/at_l44_wordlist.h"
#include "qvfs/core/fso.h"
#include "zade/alph_o.h"

using qv_fuzz::select_reader;
using qv_fuzz::selected;
using qv_fuzz::Selected;

QV_FUZZ_TARGET(at_l44_dict)
{
    Selected s;
    if (!select_reader(data, size, 4, &s))
        return 0;
    if (s.which == 0 || s.which == 3) {
        qv_fuzz::TempFile list(s.data, s.size);
        if (!list.ok())
            return 0;
        if (s.which == 0)
            rm_fsobject(txt_incmin_at_l44(list.path(), static_cast<int>(s.size % 2)));
        else
            rm_fsobject(dicnc_complete_fso(list.path(), 3, '/', ',', static_cast<uint32_t>(s.size % 2)));
        return 0;
    }
    alph_o *alph = new_alp_dic_d143_alph_o(100);
    if (alph == nullptr)
        return 0;
    add_count_alph_o(alph);
    {
        qv_fuzz::MemFile in(s.data, s.size);
        free_at_l44(dicnc_at_l44(in.get(), 3, '/', ',', s.which == 1 ? WORDLIST_PLAIN : WORDLIST_NUMBERED, alph));
    }
    {
        qv_fuzz::MemFile in(s.data, s.size);
        free_at_l44(lst_at_l44(in.get(), '/', s.which == 1 ? WORDLIST_PLAIN : WORDLIST_NUMBERED, ','));
    }
    rm_alph_o(alph, 0);
    return 0;
}

QV_FUZZ_SEEDS(at_l44_dict)
{
    // Lists as their writers make them: sorted word,number lines; letters joined by '/'.
    sink.add(selected(0, "a,0\nab,3\nb,1\nx,y,7\nz\n"));
    sink.add(selected(1, "auto/bahn\nauto/mobil\n\nbahn//hof\nhof/\n"));
    sink.add(selected(2, "auto/bahn,0\nauto/mobil,1\n,4\nbahn/hof,2\nno number\n"));
    sink.add(selected(3, "auto/bahn,0\nauto/mobil,1\n\nbahn/hof,2\n,9\nhof,3\n"));
}
