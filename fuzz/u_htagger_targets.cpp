// Fuzz target of the hierarchical Unicode tagger's record, through a stream or a file,
// seeded by its writer: dictionary-mode records with and without a syntax, and a mode-0
// record shell whose parts the fuzzer reshapes. A record read back is written again and
// asked for its syntax symbols.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/dtagger/tagger_o.h"
#include "qvcjk/dtagger/thai_tagger.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/dtagger_samples.h"
#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_htagger/u_htagger_file.h"
#include "qvcjk/u_segmenter_kinds.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using dtagger_samples::sample_automaton;

// Fills a tagger with small sample parts so that its writer has something to store for each. The
// caller gets the whole and releases the parts through it.
thai_tagger *small_thai_tagger()
{
    thai_tagger *t = init_thai_tagger();
    if (t == nullptr)
        return nullptr;
    t->mdic = dtagger_samples::sample_mdic();
    t->tokenizer = dtagger_samples::sample_tokenizer();
    t->sentence_tokenizer = init_sentence_tkzo();
    t->np_grammar = sample_automaton("NN,0\nDT#NN,1\n", 2);
    return t;
}

void register_kinds()
{
    register_qvcjk_kinds();
}

}   // namespace

QV_FUZZ_TARGET(u_htagger)
{
    qv_fuzz::quiet_errors();
    register_kinds();
    qv_fuzz::Selected s;
    // Selector 0 reads the record from a stream and 1 through a file path, matching the numbers
    // the seeds are given.
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    u_htagger *t = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_u_htagger(in); }, [](const char *path) { return load_u_htagger(path); });
    if (t != nullptr) {
        // The output is thrown away and the result ignored: the write is there to walk all that
        // was read, and a refusal by the writer is no failure.
        FILE *sink = fopen("/dev/null", "w");
        if (sink != nullptr) {
            write_u_htagger(sink, t);
            p_fclose(sink);
        }
        dl_tab *out = init_dl_tab(4);
        // NN is listed in the seed syntax; the empty tag, "##" and WORD are not, so lookups that
        // miss are tried too.
        for (const char *tag : {"NN", "", "##", "WORD"})
            get_pps_syntax_uhtagger(out, tag, t);
        free_dl_tab(out);
    }
    rm_u_htagger(t, 0);
    return 0;
}

QV_FUZZ_SEEDS(u_htagger)
{
    register_kinds();
    thai_tagger *thai = small_thai_tagger();
    if (thai == nullptr)
        return;
    u_htagger *t = init_u_htagger();
    if (t == nullptr) {
        // Nothing else refers to the Thai tagger yet, so it has to be removed here by itself.
        rm_tagger_o(reinterpret_cast<tagger_o *>(thai), 0);
        return;
    }
    t->mode = U_HTAGGER_MODE_THAI;
    t->tagger = reinterpret_cast<tagger_o *>(thai);
    // Counts the use that t now has of the tagger. From here on the tagger is released through
    // rm_u_htagger, not separately.
    set_incrmnt_count_tagger_o(t->tagger);
    // The stamp is a process-wide setting, not an argument of the writers, so it is set before
    // each pair. Three values, each through stream and file, give six seeds.
    for (int32_t date : {20110510, 20110511, 0}) {
        set_qv_write_time_stamp(date);
        sink.add(qv_fuzz::selected(0, qv_fuzz::bytes_written([&](FILE *f) { return write_u_htagger(f, t) == 1; })));
        sink.add(qv_fuzz::selected(1, qv_fuzz::file_written([&](const char *path) { return save_u_htagger(path, t) == 1; })));
    }
    // Leaves the setting at 0 whatever value the list above ends with.
    set_qv_write_time_stamp(0);
    // The record that carries a syntax, read from a private temporary file.
    char path[] = "/tmp/u_htagger_syntax_XXXXXX";
    // mkstemp replaces the X's in place, so path must be a writable array; afterwards it names the
    // file created.
    const int fd = mkstemp(path);
    if (fd >= 0) {
        // One line of each shape: a tag with a two-part symbol, with a simple one, and with none.
        const char lines[] = "NN N/NP\nVB V\nJJ\n";
        const bool written = write(fd, lines, sizeof lines - 1) == static_cast<ssize_t>(sizeof lines - 1);
        close(fd);
        // This changes t, so it must come after the records without a syntax have been written.
        // The file is already closed and is read by its path.
        if (written && set_syntax_uhtagger(t, path) == 1)
            sink.add(qv_fuzz::selected(0, qv_fuzz::bytes_written([&](FILE *f) { return write_u_htagger(f, t) == 1; })));
        unlink(path);
    }
    rm_u_htagger(t, 0);
}
