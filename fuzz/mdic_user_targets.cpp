// The user entry file of the German builder over arbitrary text: the whole build runs in a
// private temporary directory against a small reference, and the dictionary it gives is
// asked for a few words and the user file's own words.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_bindata.h"
#include "qvmrph/mdic/mdic_germanic_build.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/temp_files.h"

using qv_fuzz::MemFile;
using qv_fuzz::TempFile;

namespace {

// The values 0 and 1 after the commas match the two lines of codes below, so "hauses,1" goes with
// "2:N.GEN". The caller gets a fresh object and hands it on to the builder.
mdic_bindata *reference_bindata()
{
    const char list[] = "!haus,0\nhaus,0\nhaus#,0\nhauses,1\n";
    MemFile in(reinterpret_cast<const uint8_t *>(list), strlen(list));
    mdic_bindata *b = init_mdic_bindata();
    b->reference_words = lst_atl13(in.get(), 1, ',', 10);
    // Counts the use that the returned object makes of the word list.
    b->reference_words->count++;
    const char codes[] = ":N.SG\n2:N.GEN\n";
    // The size leaves out the closing NUL, and so does the copy: 14 bytes here, so the codes must
    // be read by size and not as a C string.
    b->reference_codes_size = static_cast<uint32_t>(strlen(codes));
    b->reference_codes = static_cast<char *>(qv_alloc(b->reference_codes_size));
    memcpy(b->reference_codes, codes, b->reference_codes_size);
    return b;
}

// Both lookups write to the same string and their results are dropped; only running them matters.
void ask(const mdic *md, d_string *out, const char *word)
{
    (void)lookup_word_mdic(out, word, md);
    (void)lookup_word_nogermanic_mdic(out, word, md, 1);
}

}  // namespace

QV_FUZZ_TARGET(mdic_user_entries)
{
    register_qvcl_kinds();
    register_qvmrph_kinds();
    d_string *dir = init_d_string(100);
    // Without a named directory nothing may be built, so the run ends before the builder exists.
    if (qv_tempdir(dir) == nullptr || get_buff_d_string(dir)[0] == '\0') {
        free_d_string(dir);
        return 0;
    }
    TempFile user(data, size);
    mdic_builder *b = init_mdic_builder();
    set_tmpdir_mdic_builder(b, get_buff_d_string(dir));
    set_bindata_mdic_builder(b, reference_bindata());
    set_user_filename_mdic_builder(b, user.path());
    add_attribute_mdic_builder(b, "germanic");
    // The first byte picks the options yet stays part of the user file. 'a' (0x61) turns on
    // compress alone, 'h' (0x68) neither, 'k' (0x6B) both.
    if (size > 0 && (data[0] & 1) != 0)
        add_attribute_mdic_builder(b, "compress");
    if (size > 0 && (data[0] & 2) != 0)
        add_attribute_mdic_builder(b, "minus");
    mdic *md = build_mdic(b, 0, 0);
    if (md != nullptr) {
        d_string *out = init_d_string(100);
        for (const char *word : {"haus", "hauses", "haus#haus", "kinder", ""})
            ask(md, out, word);
        // The words of the user file itself, each up to its first ','.
        const std::string text(reinterpret_cast<const char *>(data), size);
        for (size_t at = 0; at < text.size();) {
            // Without a further newline find gives npos, which min turns into the text's size; at
            // then passes the end and the loop stops.
            const size_t end = std::min(text.find('\n', at), text.size());
            const std::string line = text.substr(at, end - at);
            // A line without a comma is asked whole, and c_str() makes a NUL inside it end the
            // word.
            ask(md, out, line.substr(0, line.find(',')).c_str());
            at = end + 1;
        }
        free_d_string(out);
        rm_mdic(md, 0);
    }
    rm_mdic_builder(b, 0);
    // The directory's name lives in dir, so the removal has to come before the string is freed.
    qv_remove_tempdir(get_buff_d_string(dir));
    free_d_string(dir);
    return 0;
}

QV_FUZZ_SEEDS(mdic_user_entries)
{
    sink.add("kinder,kind:X\nkinder,kind:X;PS\nhaus,haus:U;AM\n");
    sink.add("\x03laufen,lauf:N.PL\nlaufen,laufen:V.INF\nh\xe4user,haus:N.PL;S\nx,y:Z;\nnocomma\na,b\n");
}
