// Readers of the thesaurus: its record from a stream, its file (a record or a classifier
// behind the header), and the user word files and word lists of outside text. Whatever
// loads is looked up.
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvthsrs/hf_text.h"
#include "qvthsrs/index_pf.h"
#include "qvthsrs/t_i_combo.h"
#include "qvthsrs/thesaurus.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;
using qv_fuzz::TempFile;
using qv_fuzz::TextFile;

namespace {

const char kUserText[] = "peace,piece,calm\r\nsky:air:heaven\n\nno separator\npeace,quiet,piece\n:,\n,:\na::b\n";

// The automaton kinds the word index reads, once per process, as a program registers them.
void register_kinds()
{
    static const int registered = register_qvfs_kinds();
    (void)registered;
}

void use_thesaurus(const thesaurus *th)
{
    d_string *out = init_d_string(16);
    for (const char *word : {"peace", "PEACE", "sky", "air", "war", "sea", "", "a", "b"})
        (void)lookup_word_thesaurus(out, word, th);
    free_d_string(out);
}

// A small thesaurus over a Huffman text and a one-position index.
thesaurus *text_thesaurus()
{
    const std::string text = "peace|piece,calm;war|conflict;sea|ocean,main;";
    const TextFile text_file(text);
    const TextFile offsets("0\n17\n30\n");
    const TempFile bits(nullptr, 0);
    hf_text *coded = compresses_index_and_text(bits.path(), text_file.path(), offsets.path());
    if (coded == nullptr)
        return nullptr;
    FILE *in = fopen(bits.path(), "rb");
    unsigned long p[3] = {};
    const bool read = in != nullptr && fscanf(in, "%lu %lu %lu", &p[0], &p[1], &p[2]) == 3;
    if (in != nullptr)
        fclose(in);
    thesaurus *th = nullptr;
    if (read) {
        const TextFile source("peace:" + std::to_string(p[0]) + "\nwar:" + std::to_string(p[1]) + "\nsea:" +
                              std::to_string(p[2]) + "\n");
        if (index_pf *index = file_uniqu_to_index_pf(source.path(), ':')) {
            text_o *t = hf_text_to_text_o(coded);
            index_o *i = index_pf_to_index_o(index);
            itext_o *it = text_o_and_index_o_to_itext_o(t, i);
            // Each wrapper's raised count is the one use of what it wraps.
            th = build_thesaurus(it, 0, '|', 0, ';', 64, nullptr);
            return th;
        }
    }
    rm_hf_text(coded);
    return th;
}

enum ThesaurusReader : unsigned { THESAURUS_BODY, THESAURUS_FILE, THESAURUS_READERS };
enum UserReader : unsigned { USER_WORDS, USER_REMOVE, USER_RESTRICT, USER_READERS };

}  // namespace

QV_FUZZ_TARGET(thesaurus)
{
    register_kinds();
    Selected s;
    if (!select_reader(data, size, THESAURUS_READERS, &s))
        return 0;
    thesaurus *th = nullptr;
    if (s.which == THESAURUS_FILE) {
        TempFile file(s.data, s.size);
        th = load_thesaurus(file.path());
    } else {
        MemFile in(s.data, s.size);
        th = read_thesaurus(in.get());
    }
    if (th != nullptr) {
        use_thesaurus(th);
        rm_thesaurus(th);
    }
    return 0;
}

QV_FUZZ_SEEDS(thesaurus)
{
    register_kinds();
    thesaurus *th = text_thesaurus();
    if (th == nullptr)
        return;
    const std::string body = bytes_written([&](FILE *f) { return write_thesaurus(f, th) == 1; });
    sink.add(selected(THESAURUS_BODY, body));
    sink.add(selected(THESAURUS_FILE, bytes_written([&](FILE *f) {
                          return write_file_type(f, 1, THESAURUS_TYPE) && write_thesaurus(f, th) == 1;
                      })));
    rm_thesaurus(th);
}

QV_FUZZ_TARGET(thesaurus_user)
{
    Selected s;
    if (!select_reader(data, size, USER_READERS, &s))
        return 0;
    thesaurus *th = init_thesaurus();
    if (th == nullptr)
        return 0;
    // The lists filter user words: give them some to filter.
    if (s.which != USER_WORDS)
        add_word_user_thesaurus(th, "peace,piece,calm,quiet");
    MemFile in(s.data, s.size);
    if (s.which == USER_WORDS)
        load_user_file_thesaurus(th, in.get());
    else if (s.which == USER_REMOVE)
        load_remove_list_thesaurus(th, in.get());
    else
        load_restrict_output_list_thesaurus(th, in.get());
    use_thesaurus(th);
    rm_thesaurus(th);
    return 0;
}

QV_FUZZ_SEEDS(thesaurus_user)
{
    sink.add(selected(USER_WORDS, kUserText));
    sink.add(selected(USER_REMOVE, "quiet\r\n\ncalm\n"));
    sink.add(selected(USER_RESTRICT, "piece\ncalm\n"));
}
