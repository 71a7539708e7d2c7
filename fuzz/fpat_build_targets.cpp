// Phrase matchers built from outside text: numbered dictionary files in each form (the
// first byte chooses it), lists of entries, one a line, built and then compacted, and
// regular expressions (cyclic dictionaries).
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_dicnum.h"
#include "qvstd/d_strings.h"

using qv_fuzz::select_reader;
using qv_fuzz::selected;
using qv_fuzz::Selected;

namespace {

// Takes over a builder's result and frees it at once. Null is accepted, so a builder that gives no
// matcher can stand directly inside the call. The matcher's own top.owner goes to rm_fpat.
void release(fpat *m)
{
    if (m != nullptr)
        rm_fpat(m, m->top.owner);
}

}  // namespace

QV_FUZZ_TARGET(fpat_dicnum)
{
    Selected s;
    if (!select_reader(data, size, 5, &s))
        return 0;
    set_no_dicnum_trace(1);
    // The builders read from a path, so the bytes after the selector go to a temporary file. It
    // must outlive the switch, where it is read.
    qv_fuzz::TempFile file(s.data, s.size);
    if (!file.ok())
        return 0;
    switch (s.which) {
    case 0: release(build_std_dicnum_fpat(file.path(), 0, 0)); break;
    case 1: release(build_std_dicnum_fpat(file.path(), 1, 0)); break;
    case 2: release(build_dicnum_fpat_insensitive(file.path(), 1, 0, 0)); break;
    case 3: release(build_ph_translate_dicnum_fpat(file.path(), 0, 0)); break;
    // Stands for selector 4, the last of the five forms asked of select_reader.
    default: release(build_ph_dicnum_fpat(file.path(), 1)); break;
    }
    return 0;
}

QV_FUZZ_SEEDS(fpat_dicnum)
{
    sink.add(selected(0, "abc,7\nbcd,word\nnocomma\n,5\nxy,12,more\n\\cz,3\nab\\n,1\n"));
    sink.add(selected(1, "a?c,3\n??,4\n?,1\nabd,2\n"));
    sink.add(selected(2, "A?C,3\nHe,1\nshe,2\n"));
    sink.add(selected(3, "he,10\nshe,20\nhers,30\nhis,x\n"));
    sink.add(selected(4, "ab\\c,1\nba,2\n"));
}

QV_FUZZ_TARGET(fpat_strings)
{
    if (size > 4096)
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    d_strings *entries = init_d_strings(16);
    if (entries == nullptr)
        return 0;
    size_t start = 0;
    // With <= an empty text still gives one empty entry, and a final newline gives an empty last
    // one. For "he\nshe" (size 6), start goes 0, 3, 7: entries "he" and "she", then the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        d_strings_add_str(entries, text.substr(start, end - start).c_str());
        start = end + 1;
    }
    const uint32_t count = get_nb_strings_d_strings(entries);
    // Both builders read the same entries, so these are freed only after the loop. The value also
    // becomes the second argument of the compaction.
    for (int numbering : {0, 1}) {
        fpat *m = numbering ? build_from_multiple_str_fpat_insensitive(count, entries)
                            : build_from_multiple_str_fpat(count, entries);
        if (m != nullptr)
            at_l13_at_dir_13_fpat(m, numbering);
        release(m);
    }
    // Here the whole text is a single entry, newlines included.
    release(build_from_str_fpat(text.c_str()));
    rm_d_strings(entries, 0);
    return 0;
}

QV_FUZZ_SEEDS(fpat_strings)
{
    sink.add("he\nshe\nhis\nhers");
    sink.add("abab\nbab\nb");
    sink.add("Tea\nTEN\n\xE9t\xE9");
}

QV_FUZZ_TARGET(fpat_regex)
{
    // Far below the 4096 bytes of fpat_strings, because the automaton of a regular expression can
    // grow exponentially with the pattern.
    if (size > 256)
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    release(build_regex_fpat(text.c_str()));
    release(build_regex_fpat_insensitive(text.c_str()));
    return 0;
}

QV_FUZZ_SEEDS(fpat_regex)
{
    sink.add("x[a-z]*y");
    sink.add("a(b|c)*d");
    sink.add("(ab)+|ba");
    sink.add("AB(?$File)[^q]*");
}
