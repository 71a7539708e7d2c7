// Readers of Korean verb lists: a stem list and an ending list, as UTF-16 lines in either
// byte order, through the verb-form generator to a sink.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvcjk/korean/k_verb_forms.h"

using qv_fuzz::MemFile;
using qv_fuzz::utf16_high_first;

// The first byte says where the stem list ends and the ending list begins.
QV_FUZZ_TARGET(k_verb_forms)
{
    if (size == 0)
        return 0;
    const size_t rest = size - 1;
    const size_t split = rest == 0 ? 0 : data[0] % (rest + 1);
    MemFile stems(data + 1, split);
    MemFile endings(data + 1 + split, rest - split);
    FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr) {
        kor_combine_verb_part_file(sink, stems.get(), endings.get(), sink);
        fclose(sink);
    }
    return 0;
}

namespace {

std::string seed_of(const std::u16string &stems, const std::u16string &endings)
{
    const std::string stem_bytes = utf16_high_first(stems);
    return std::string(1, static_cast<char>(stem_bytes.size() % 256)) + stem_bytes + utf16_high_first(endings);
}

}  // namespace

QV_FUZZ_SEEDS(k_verb_forms)
{
    sink.add(seed_of(u"가다\n낫다 IR1\n", u"아\\PV1 \\PV3\n고\\PV1\n"));
    sink.add(seed_of(u"부르다 IR7\n살다 IR3\n", u"러\\PV7\n으\\PV3\n\u3134다\\PV1\n"));
    sink.add(seed_of(u"\uFEFF다 IR8\r\n그러다 IR8\n", u"래\\PV8\n\u314F\u3146다\n"));
    sink.add(seed_of(u"바쁘다 IR4\n하다 IR5\n러다 IR8\n", u"아서\\PV1\n애서\\PV5\n으면\\PV3\n래서\\PV8\n"));
}
