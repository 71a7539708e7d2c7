// The pattern tagger's text files read from outside bytes: its rules, its syntax classes and
// its output-tag map, and the two text inputs of the tag map builder. What each reader kept
// is asked again, so an entry cut past its line would show.
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtag/hntagger/tag_map.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_file.h"
#include "zade/static_hash_string.h"

namespace {

void ask_classes(const htagger *t)
{
    dl_tab *list = init_dl_tab(8);
    if (list == nullptr)
        return;
    for (const char *name : {"NOUN", "VERB", "DET", "", "WORD", "zz"})
        get_pps_syntax_htagger(list, name, t);
    free_dl_tab(list);
}

// A small saved tagger the map reader loads each time; written once per process.
const char *sample_tagger_path()
{
    static std::unique_ptr<qv_fuzz::TempFile> file;
    static bool tried = false;
    if (!tried) {
        tried = true;
        qv_fuzz::TextFile syntax("NOUN NN/NNS\nVERB VB/VBZ\n");
        qv_fuzz::TextFile rules(":NN :VB$NN/VB$30\n");
        htagger *t = build_htagger(nullptr, nullptr, nullptr, rules.path(), nullptr, syntax.path());
        if (t != nullptr) {
            file = std::make_unique<qv_fuzz::TempFile>(nullptr, 0);
            if (save_htagger(file->path(), t) != 1)
                file.reset();
            rm_htagger(t, 0);
        }
    }
    return file != nullptr ? file->path() : nullptr;
}

}   // namespace

QV_FUZZ_TARGET(htagger_rules)
{
    qv_fuzz::TempFile file(data, size);
    htag_rules *rules = load_rules(file.path());
    if (rules == nullptr)
        return 0;
    d_string *text = init_d_string(16);
    if (text != nullptr) {
        const uint32_t n = get_nb_strings_d_strings(rules->patterns);
        for (uint32_t i = 0; i <= n; i++) {
            (void)get_at_d_strings(text, rules->patterns, i);
            (void)get_at_d_strings(text, rules->outputs, i);
            (void)get_at_dl_tab(rules->priorities, i);
        }
        free_d_string(text);
    }
    rm_htag_rules(rules, rules->owner);
    return 0;
}

QV_FUZZ_SEEDS(htagger_rules)
{
    sink.add(":DT :NN$DT/NN$20\n:NN :VB$NN/VB$30\n");
    sink.add(":JJ$JJ$5$:NN$NN$-7\r\n$$\n:DT :JJ :NN$DT/JJ/NN$x\n");
}

QV_FUZZ_TARGET(htagger_syntax)
{
    qv_fuzz::TempFile file(data, size);
    htagger *t = build_htagger(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (t == nullptr)
        return 0;
    set_syntax_htagger(t, file.path());
    ask_classes(t);
    // Read again over the classes held: a redefinition of each.
    set_syntax_htagger(t, file.path());
    ask_classes(t);
    rm_htagger(t, 0);
    return 0;
}

QV_FUZZ_SEEDS(htagger_syntax)
{
    sink.add("NOUN NN/NNS\nVERB VB/VBZ\nDET DT\n");
    sink.add("NOUN\tNN//NNS/\r\nNOUN NP\n   \nVERB\nWORD x/y\n");
}

QV_FUZZ_TARGET(htagger_tagmap)
{
    const char *tagger_path = sample_tagger_path();
    if (tagger_path == nullptr)
        return 0;
    qv_fuzz::TempFile file(data, size);
    htagger *t = load_tagmap_htagger(tagger_path, file.path());
    if (t == nullptr)
        return 0;
    d_string *out = init_d_string(16);
    if (out != nullptr) {
        for (const char *name : {"NN", "VB", "", "=", "zz"})
            (void)get_string_static_hash_string(out, name, t->output_tags);
        free_d_string(out);
    }
    ask_classes(t);
    rm_htagger(t, 0);
    return 0;
}

QV_FUZZ_SEEDS(htagger_tagmap)
{
    sink.add("NN=NOUN\nVB=VERB\n");
    sink.add("NN=\r\n=x\nno equal sign\nDT=D=T\nNN=N2\n");
}

// The code file and the mapping file, in that order, split at the first NUL byte (none: the
// code file is empty).
QV_FUZZ_TARGET(tag_map_build)
{
    const uint8_t *cut = size > 0 ? static_cast<const uint8_t *>(memchr(data, 0, size)) : nullptr;
    const size_t code_size = cut != nullptr ? static_cast<size_t>(cut - data) : 0;
    const uint8_t *mapping = cut != nullptr ? cut + 1 : data;
    qv_fuzz::TempFile codes(data, code_size);
    qv_fuzz::TempFile mappings(mapping, size - static_cast<size_t>(mapping - data));
    qv_fuzz::StdoutAway quiet;
    tag_map *map = build_tag_map(mappings.path(), codes.path());
    if (map == nullptr)
        return 0;
    int32_t code = 0;
    for (const char *text : {"abcd", "ab", "x", "", "themes"})
        map_tag(&code, text, map);
    rm_tag_map(map, 0);
    return 0;
}

QV_FUZZ_SEEDS(tag_map_build)
{
    sink.add(std::string("A,10003\nB,5\nZ,0\n") + '\0' + "a,A\nabc,B\nthe,Z\nthemes,A\n");
    sink.add(std::string("A,1\nnocomma\nB,x\r\n") + '\0' + "a,A\nb,C\n,A\nab,\n");
}
