// Word lists read into AT_L13 dictionaries: a list of any content in each of the five line
// formats (the first byte chooses it), built in blocks of three lines and read as one block.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_dict.h"

using qv_fuzz::select_reader;
using qv_fuzz::selected;
using qv_fuzz::Selected;

QV_FUZZ_TARGET(at_l13_dict)
{
    Selected s;
    if (!select_reader(data, size, 5, &s))
        return 0;
    set_no_dicnum_trace(1);
    {
        qv_fuzz::MemFile in(s.data, s.size);
        free_at_l13(dicnum_aut(in.get(), ',', 3, s.which));
    }
    {
        qv_fuzz::MemFile in(s.data, s.size);
        at_l13 *a = new_at_l13(16);
        if (a != nullptr)
            lst_atl13_buff(a, in.get(), s.which == 2 || s.which == 3 ? 0 : 1, ',', 1000, s.which);
        free_at_l13(a);
    }
    return 0;
}

QV_FUZZ_SEEDS(at_l13_dict)
{
    // The list's writer: one line each, in the format of its code.
    sink.add(selected(0, "abc,7\ncat,0\ndog,12\nx\\cy,3\n"));
    sink.add(selected(1, "abc,info\ncat,more\n"));
    sink.add(selected(2, "abc\ncat\nx\\cy\n\n"));
    sink.add(selected(3, "a\\x41\\tb\ncat\\/dog\r\n"));
    sink.add(selected(4, "a,b,3\n,c,5\nd,0\n"));
}
