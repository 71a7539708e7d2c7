// Phrase matchers built from tokenised entry files and word dictionaries, outside text: the
// first byte chooses the format; the rest is the file. Seeds are valid files of each format.
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build_tokenised.h"
#include "qvltk/fpat_build_wdic.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtkzo/utkize.h"

using qv_fuzz::select_reader;
using qv_fuzz::selected;
using qv_fuzz::Selected;

namespace {

// Frees what a builder returned, with the owner recorded in the matcher itself. Null passes
// through, so each case of the switches can wrap its builder call without a check.
void release(fpat *m)
{
    if (m != nullptr)
        rm_fpat(m, m->top.owner);
}

// One tokenizer for every run (made once): space and tab separate, punctuation stands alone.
tokenizer_o *punctuation_tokenizer()
{
    // The lambda runs on the first call only, and its result is kept even when it is null. After a
    // failed build every later run therefore gets null again and leaves early.
    static tokenizer_o *tk = [] {
        // One character a line, after its class: 3 marks the separators (space and tab), 1 the
        // punctuation that becomes a token of its own.
        const std::string classes = "3: \n3:\t\n1:,\n1:?\n1:.\n1:;\n1:*\n1:\\\n";
        qv_fuzz::TempFile file(reinterpret_cast<const uint8_t *>(classes.data()), classes.size());
        utkize *record = file.ok() ? build_utkize(file.path()) : nullptr;
        tokenizer_o *made = record != nullptr ? utkize_to_tokenizer_o(record) : nullptr;
        if (made != nullptr)
            made->count = 1;   // the target's own use: builds share it, never free it
        return made;
    }();
    return tk;
}

}  // namespace

QV_FUZZ_TARGET(fpat_entry_file)
{
    Selected s;
    if (!select_reader(data, size, 7, &s) || s.size > 4096)
        return 0;
    set_no_dicnum_trace(1);
    tokenizer_o *tk = punctuation_tokenizer();
    if (tk == nullptr)
        return 0;
    // Declared outside the switch so that the file exists while any of the builders reads it.
    qv_fuzz::TempFile file(s.data, s.size);
    if (!file.ok())
        return 0;
    switch (s.which) {
    case 0: release(build_cl_fpat(file.path(), tk, nullptr, 0)); break;
    case 1: release(build_ecl_fpat_insensitive(file.path(), tk, nullptr, 1)); break;
    // The only format here that is built without the shared tokenizer.
    case 2: release(build_cl_strings_fpat(file.path(), 1, 0)); break;
    // Selectors 3 to 5 go to the same builder and differ only in its four flags.
    case 3: release(build_fpat_with_tokenizer(file.path(), tk, 0, 0, 0, 0)); break;
    case 4: release(build_fpat_with_tokenizer(file.path(), tk, 0, 1, 1, 1)); break;
    case 5: release(build_fpat_with_tokenizer(file.path(), tk, 1, 1, 0, 0)); break;
    default: release(build_multiple_cl_fpat(file.path(), tk, nullptr, 0, 2, 1)); break;
    }
    return 0;
}

QV_FUZZ_SEEDS(fpat_entry_file)
{
    sink.add(selected(0, "New York , 7\nand/or , 3\nNew York\n, 7\nx , y , z\n"));
    // Places * and ? against a word, alone between words, escaped and as a whole entry, next to a
    // line with no comma.
    sink.add(selected(1, "*new york,3\nnew york*,3\nabc?,2\nabc ? def,2\na\\?b,1\nx,y,4\nno comma\n*,5\n"));
    sink.add(selected(2, "abc,first,x\nnocomma\nb c,second\nbc,third\n"));
    // The doubled backslashes leave the escapes in the file as text: the builder sees a backslash
    // and a t, not a tab.
    sink.add(selected(3, "new/york,7\ntab\\there,2\n\\x41b,3\nback\\\\slash,4\n"));
    sink.add(selected(4, "New/York,7\nline\\n\\r,5\nparis,12\n"));
    sink.add(selected(5, "b?g,1\nnew york,2\n"));
    sink.add(selected(6, "new york , 7\nparis , 12\ncity of light , 3\n"));
}

QV_FUZZ_TARGET(fpat_wdic_file)
{
    Selected s;
    if (!select_reader(data, size, 3, &s) || s.size > 4096)
        return 0;
    set_no_dicnum_trace(1);
    qv_fuzz::TempFile file(s.data, s.size);
    if (!file.ok())
        return 0;
    // Selectors 0 and 2 share the plain builder with different flags; selector 1 takes the
    // case-insensitive one.
    switch (s.which) {
    case 0: release(build_sf_from_dic_fpat(file.path(), nullptr, nullptr, 0, 1, 0)); break;
    case 1: release(build_sf_from_dic_fpat_insensitive(file.path(), nullptr, nullptr, 1, 1, 1)); break;
    default: release(build_sf_from_dic_fpat(file.path(), nullptr, nullptr, 1, 0, 0)); break;
    }
    return 0;
}

QV_FUZZ_SEEDS(fpat_wdic_file)
{
    // Covers a line with no comma, an escaped comma inside the word, a second comma and an empty
    // word.
    sink.add(selected(0, "apple,fruit\nbanana\n\nA\\,B,comma\ncherry,red,dark\n,x\n"));
    sink.add(selected(1, "Apple,1\napple,2\nB\\\\c,3\n"));
    // The first two words differ only in their spacing, and the last one is made of spaces alone.
    sink.add(selected(2, "new  york\t,city\nnew york,second\nparis,capital\n  ,2\n"));
}
