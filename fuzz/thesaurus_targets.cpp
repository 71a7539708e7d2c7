// Readers of the thesaurus: its record from a stream, its file (a record or a classifier
// behind the header), and the user word files and word lists of outside text. Whatever
// loads is looked up.
#include <string>

#include "fuzz_support.h"
#include "sample_seeds.h"
#include "thesaurus_samples.h"
#include "qvstd/d_string.h"
#include "qvthsrs/thesaurus.h"

using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

namespace {

// Mixes comma and colon separators, both line ends, a blank line, a line without separator, a
// second line for "peace" that repeats "piece", and lines with empty words.
const char kUserText[] = "peace,piece,calm\r\nsky:air:heaven\n\nno separator\npeace,quiet,piece\n:,\n,:\na::b\n";

// Results are dropped, as only the lookups matter. The words cover the sample record, the user
// text, another letter case and the empty word.
void use_thesaurus(const thesaurus *th)
{
    d_string *out = init_d_string(16);
    for (const char *word : {"peace", "PEACE", "sky", "air", "war", "sea", "", "a", "b"})
        (void)lookup_word_thesaurus(out, word, th);
    free_d_string(out);
}

// A small thesaurus of three entries.
thesaurus *text_thesaurus()
{
    static const char *const words[3] = {"peace", "war", "sea"};
    // Each offset is the first byte of an entry: "peace|piece,calm;" takes 17 bytes, and the 13 of
    // "war|conflict;" put "sea" at 30. A change to the text must move them too.
    return qv_fuzz::small_thesaurus("peace|piece,calm;war|conflict;sea|ocean,main;", "0\n17\n30\n", words);
}

// The last name in each list is the number of readers, as select_reader wants it, so new readers
// go before it.
enum ThesaurusReader : unsigned { THESAURUS_BODY, THESAURUS_FILE, THESAURUS_READERS };
enum UserReader : unsigned { USER_WORDS, USER_REMOVE, USER_RESTRICT, USER_READERS };

}  // namespace

QV_FUZZ_TARGET(thesaurus)
{
    // Needed before any read, because the word index inside a record is made of these kinds.
    qv_fuzz::register_thesaurus_kinds();
    Selected s;
    if (!select_reader(data, size, THESAURUS_READERS, &s))
        return 0;
    static_assert(THESAURUS_BODY == 0, "reader 0 takes the stream");
    thesaurus *th = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_thesaurus(in); }, [](const char *path) { return load_thesaurus(path); });
    if (th != nullptr) {
        use_thesaurus(th);
        rm_thesaurus(th);
    }
    return 0;
}

QV_FUZZ_SEEDS(thesaurus)
{
    qv_fuzz::register_thesaurus_kinds();
    thesaurus *th = text_thesaurus();
    if (th == nullptr)
        return;
    // The lambda writes through th, so th is removed only after the seeds are added.
    qv_fuzz::add_stream_and_file_seeds(sink, 1, THESAURUS_TYPE,
                                       [&](FILE *f) { return write_thesaurus(f, th) == 1; });
    rm_thesaurus(th);
}

QV_FUZZ_TARGET(thesaurus_user)
{
    Selected s;
    if (!select_reader(data, size, USER_READERS, &s))
        return 0;
    // Starts from an empty thesaurus, so lookups can find only what user words put there.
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
    // Looking up after loading runs the words through whichever list was read.
    use_thesaurus(th);
    rm_thesaurus(th);
    return 0;
}

QV_FUZZ_SEEDS(thesaurus_user)
{
    sink.add(selected(USER_WORDS, kUserText));
    // Both words are among those the target adds for "peace", so the list has something to remove;
    // the line ends differ and one line is blank.
    sink.add(selected(USER_REMOVE, "quiet\r\n\ncalm\n"));
    sink.add(selected(USER_RESTRICT, "piece\ncalm\n"));
}
