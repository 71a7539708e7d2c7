// Reader of the speller's stored user dictionary: its type word, then an automaton of any
// kind. What is read is listed word by word, checked and written again, so that a
// half-built automaton or a target past its states would show.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "zedaziz/speller/user_dic.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

QV_FUZZ_TARGET(user_dic)
{
    register_qvfs_kinds();
    MemFile in(data, size);
    user_dic *dic = read_user_dic(in.get());
    if (dic == nullptr)
        return 0;
    dic->nb_words = 1;   // a stored dictionary lists nothing until a word is added
    if (FILE *sink = fopen("/dev/null", "w")) {
        (void)save_word_list_user_dic(sink, dic);
        (void)write_user_dic(sink, dic);
        p_fclose(sink);
    }
    (void)assert_struct_user_dic(dic);
    free_user_dic(dic);
    return 0;
}

QV_FUZZ_SEEDS(user_dic)
{
    register_qvfs_kinds();
    const std::vector<std::vector<uint32_t>> words = {
        {'c', 'k', 'a', 'a', 't', 't', QV_END_OF_LIST},
        {'c', 'k', 'a', 'a', 't', 't', 's', 's', QV_END_OF_LIST},
        {'d', 'd', 'o', 'o', 'g', '-', QV_END_OF_LIST},
    };
    for (size_t n = 0; n <= words.size(); n++) {
        user_dic *dic = init_user_dic();
        for (size_t i = 0; i < n; i++)
            add_path_tree_fso(dic->automaton, 0, words[i].data(), FSO_FINAL);
        sink.add(bytes_written([&](FILE *f) { return write_user_dic(f, dic) == 1; }));
        free_user_dic(dic);
    }
}
