// Fuzz targets of the query phrase matchers, the weighted topic matcher and the frequency
// filter: their records, the two phrase-matcher list forms and the weighted source text.
// Seeds come from the writers and small lists; whatever a reader accepts must match, rank
// and answer the inspection shell without leaving its bytes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_support.h"
#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvcl/ffilter.h"
#include "qvcl/huf_hash_string.h"
#include "qvcl/multi_phrase_matcher.h"
#include "qvcl/phrase_matcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvcl/weighted_topic_matcher.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/case.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

// Builds small matchers from fixed lists to make seeds, and runs fixed queries and texts through
// whatever a target manages to read. start() comes first wherever a matcher is read or built,
// since it registers the kinds. Builders get a counted tokenizer from letters(), and the caller
// drops its own use after releasing the matcher. The use_ functions discard the answers and leave
// the matcher to their caller. Lists held in memory pass through temporary files because the
// loaders take paths.
const char kPhrases[] = "new/york,CITY\nyork,Y\nparis,P\n";
// The entries overlap on purpose: "new york" appears twice with different labels and "york" lies
// inside it. "boat," has an empty label field, and "a||b|" has empty labels between and after the
// separators.
const char kTopics[] = "new york,place|city\nnew york,town\nyork,uk\nthe city,x\nboat,\nred boat,a||b|\n";
const char kFilter[] = "buy now,X\ncheap,A\nfree,A\nfree offer,E\n";
const char *const kQueries[] = {"new york", "\"new york\" york", "+paris -york", "+-x", "NEW YORK paris", ""};
const char *const kTexts[] = {"in new york the city", "red boat boat", "", "buy now cheap free offer", "york york"};

void start()
{
    qv_fuzz::quiet_errors();
    register_qvcl_kinds();
    set_trace_build_classifier(0);
}

// A letters tokenizer with the caller's use taken.
tokenizer_o *letters()
{
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
    // This extra use keeps the tokenizer alive when a matcher built on it is released; the caller
    // ends it with rm_tokenizer_o.
    if (tk != nullptr)
        add_count_tokenizer_o(tk);
    return tk;
}

// A private directory holding named files, removed with them at the end of the scope.
class ScratchFiles {
  public:
    ScratchFiles()
    {
        // An empty TMPDIR counts as unset, since it would otherwise put the directory at the root.
        const char *tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvfuzz.XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs the writable buffer. On failure
        // dir_ stays empty, which is what ok() reports; check that before calling write().
        if (mkdtemp(pattern.data()) != nullptr)
            dir_ = pattern;
    }
    ~ScratchFiles()
    {
        // The files go first because rmdir removes only an empty directory.
        for (const std::string &name : names_)
            remove(path(name).c_str());
        if (!dir_.empty())
            rmdir(dir_.c_str());
    }
    // A copy would delete the directory and its files while the other object still relied on them.
    ScratchFiles(const ScratchFiles &) = delete;
    ScratchFiles &operator=(const ScratchFiles &) = delete;
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    std::string write(const std::string &name, const std::string &bytes)
    {
        FILE *out = fopen(path(name).c_str(), "wb");
        if (out != nullptr) {
            fwrite(bytes.data(), 1, bytes.size(), out);
            fclose(out);
        }
        // The name is recorded even if the open failed; removing a file that is not there does no
        // harm.
        names_.push_back(name);
        return path(name);
    }
    bool ok() const { return !dir_.empty(); }

  private:
    std::string dir_;
    std::vector<std::string> names_;
};

case_semantic *lowering()
{
    std::string alphabet = "CASE_STANDARD\n";
    // Adds one upper and lower pair per line, from "Aa" to "Zz". In ASCII the lower-case letter is
    // 32 above the upper, as 65 for A gives 97 for a.
    for (char c = 'A'; c <= 'Z'; c++)
        alphabet += std::string{c, static_cast<char>(c + 32), '\n'};
    alphabet += "\n";
    qv_fuzz::TempFile file(reinterpret_cast<const uint8_t *>(alphabet.data()), alphabet.size());
    return load_from_txt_file_case_semantic(file.path());
}

phrase_matcher *phrases(tokenizer_o *tk, case_semantic *cs)
{
    // The size leaves out the literal's final NUL, so that the list file ends with its last
    // newline.
    qv_fuzz::TempFile file(reinterpret_cast<const uint8_t *>(kPhrases), sizeof kPhrases - 1);
    classifier *cl = build_classifier_with_strings(file.path(), '/', ',', 1);
    phrase_matcher *pm = cl != nullptr ? build_phrase_matcher(tk, cl, cs) : nullptr;
    // If the matcher could not be built, the classifier is still held here and must be released;
    // on success it is left with the matcher.
    if (pm == nullptr && cl != nullptr)
        rm_classifier(cl, 0);
    return pm;
}

void use_phrases(const phrase_matcher *pm)
{
    dl_tab *words = init_dl_tab(4), *chars = init_dl_tab(4);
    d_string *infos = init_d_string(16);
    // The two tables and the string are reused for all the queries, so what one match leaves
    // behind meets the next, down to the empty query.
    for (const char *query : kQueries)
        (void)match_query_phrase_matcher(words, chars, infos, query, pm);
    free_dl_tab(words);
    free_dl_tab(chars);
    free_d_string(infos);
}

void use_multi(const multi_phrase_matcher *multi)
{
    // Mixes names the seeds define with an empty and an undefined one. A name that is not found
    // gives null and is skipped; a matcher that is found still belongs to the list.
    for (const char *name : {"english", "a", "b", "fr", "", "x"})
        if (const phrase_matcher *pm = get_phm_from_name_multi_phrase_matcher(multi, name))
            use_phrases(pm);
}

new_aclmatcher *topics(const std::string &source, tokenizer_o *tk)
{
    qv_fuzz::TempFile file(reinterpret_cast<const uint8_t *>(source.data()), source.size());
    // With these stop words, "the city" keeps one ordinary word, while the seed phrase "the of"
    // has none.
    const char stop[] = "the\nof\n";
    qv_fuzz::TempFile stop_list(reinterpret_cast<const uint8_t *>(stop), sizeof stop - 1);
    return new_build_from_file_aclmatcher(file.path(), tk, stop_list.path(), nullptr, 0, "|", nullptr);
}

void use_topics(const new_aclmatcher *m)
{
    aclmatcher_engine *engine = init_aclmatcher_engine();
    aclm_result *result = init_new_aclm_result(4);
    const int32_t codes[] = {1, 7};
    // Five texts, each matched without codes and then with two, make ten calls on one result and
    // one engine, so leftover state is exercised as well.
    for (const char *text : kTexts) {
        (void)afind_new_aclmatcher(result, text, 0, nullptr, m, engine, 5);
        (void)afind_new_aclmatcher(result, text, 2, codes, m, engine, 300);
    }
    rm_new_aclm_result(result, 0);
    rm_aclmatcher_engine(engine, 0);
    // A script for the inspection shell, with plausible, negative and large indexes. The last
    // STRING number exceeds 64 bits, and q ends the session.
    std::string commands = "MATCH: new york city\nTERM: 0\nTERM: 3\nTERM: -1\nDOC: 0\nDOC: 5\nSTRING: 1\n"
                           "STRING: 99999999999999999999\nhelp\nq\n";
    FILE *in = fmemopen(commands.data(), commands.size(), "r");
    FILE *out = fopen("/dev/null", "w");
    if (in != nullptr && out != nullptr)
        debug_struct_new_aclmatcher(out, in, m);
    // Either stream may have failed to open, so each is closed on its own check.
    if (in != nullptr)
        fclose(in);
    if (out != nullptr)
        fclose(out);
}

clmatcher *filter_phrases(tokenizer_o *tk)
{
    qv_fuzz::TempFile file(reinterpret_cast<const uint8_t *>(kFilter), sizeof kFilter - 1);
    d_string *message = init_d_string(64);
    clmatcher *cm = build_synonym_list(file.path(), 1, tk, message);
    free_d_string(message);
    return cm;
}

}  // namespace

QV_FUZZ_TARGET(phrase_matcher)
{
    start();
    MemFile in(data, size);
    if (phrase_matcher *pm = read_phrase_matcher(in.get())) {
        use_phrases(pm);
        // A matcher that was read is released with its own owner value, while those built in this
        // file are released with 0.
        rm_phrase_matcher(pm, pm->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(phrase_matcher)
{
    start();
    tokenizer_o *tk = letters();
    case_semantic *cs = lowering();
    if (cs != nullptr)
        cs->count++;   // the seed writer's own use
    // Makes one seed without case folding and one with it. The cast gives both list elements the
    // same type, which the braced list needs.
    for (case_semantic *with : {static_cast<case_semantic *>(nullptr), cs}) {
        phrase_matcher *pm = phrases(tk, with);
        sink.add(bytes_written([&](FILE *f) { return write_phrase_matcher(f, pm) == 1; }));
        rm_phrase_matcher(pm, 0);
    }
    rm_case_semantic(cs, 0);
    rm_tokenizer_o(tk, 0);
}

// The input is a list, read both as a text list and as a configuration; the files it may
// name (en.pm, user.txt) lie beside it.
QV_FUZZ_TARGET(phrase_matcher_lists)
{
    start();
    ScratchFiles files;
    if (!files.ok())
        return 0;
    tokenizer_o *tk = letters();
    phrase_matcher *pm = phrases(tk, nullptr);
    std::string pm_file = bytes_written([&](FILE *f) {
        // The file type goes ahead of the record here, unlike in the phrase_matcher seeds, which
        // hold the bare record.
        return write_file_type(f, 1, PHRASE_MATCHER_TYPE) && write_phrase_matcher(f, pm) == 1;
    });
    // The matcher and tokenizer can go before the lists are loaded, because the loaders work from
    // the files on disk.
    rm_phrase_matcher(pm, 0);
    rm_tokenizer_o(tk, 0);
    files.write("en.pm", pm_file);
    files.write("user.txt", "york/city,USER\nparis,P\n");
    const std::string list = files.write("list.txt", qv_fuzz::text_of(data, size));
    if (multi_phrase_matcher *multi = load_txt_multi_phrase_matcher(list.c_str())) {
        use_multi(multi);
        rm_multi_phrase_matcher(multi, 0);
    }
    if (multi_phrase_matcher *multi = load_config_multi_phrase_matcher(list.c_str())) {
        use_multi(multi);
        rm_multi_phrase_matcher(multi, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(phrase_matcher_lists)
{
    sink.add("# languages\nenglish:en.pm\nfr:en.pm\nno colon\n");
    // Covers blanks and tabs around the colon, a user list with and without a matcher file, stray
    // text after a file name, empty items and a name with nothing after it.
    sink.add("a : en.pm, USER=user.txt\nb:USER=user.txt\n  c\t:\ten.pm junk,,USER=\n#x\nd:\n");
    // none.pm is never written to the directory, so this entry names a file that cannot be opened.
    sink.add("klingon:en.pm\nenglish:none.pm\n");
}

QV_FUZZ_TARGET(weighted_topic_matcher)
{
    start();
    MemFile in(data, size);
    if (new_aclmatcher *m = read_new_aclmatcher(in.get())) {
        use_topics(m);
        rm_new_aclmatcher(m, m->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(weighted_topic_matcher)
{
    start();
    tokenizer_o *tk = letters();
    new_aclmatcher *m = topics(kTopics, tk);
    sink.add(bytes_written([&](FILE *f) { return write_new_aclmatcher(f, m) == 1; }));
    rm_new_aclmatcher(m, 0);
    rm_tokenizer_o(tk, 0);
}

QV_FUZZ_TARGET(weighted_topic_source)
{
    start();
    tokenizer_o *tk = letters();
    if (new_aclmatcher *m = topics(qv_fuzz::text_of(data, size), tk)) {
        use_topics(m);
        rm_new_aclmatcher(m, 0);
    }
    // Runs whether or not the source text gave a matcher, since letters() took the use in either
    // case.
    rm_tokenizer_o(tk, 0);
    return 0;
}

QV_FUZZ_SEEDS(weighted_topic_source)
{
    sink.add(kTopics);
    // Edge cases of the source form: an empty phrase, an empty line, a label field of separators
    // only, a phrase made of stop words, a line without a comma and a quoted phrase.
    sink.add("a,b\n,x\nx y z,|\nthe of,t\nno comma\n\n\"q\",r||\n");
}

QV_FUZZ_TARGET(ffilter)
{
    start();
    MemFile in(data, size);
    if (ffilter *filter = read_ffilter(in.get())) {
        ffilter_context *context = init_ffilter_context();
        ffilter_engine *engine = init_ffilter_engine();
        // One context and one engine serve all the texts, so the empty text is matched with state
        // left by the ones before it.
        for (const char *text : kTexts)
            (void)match_ffilter(text, filter, context, engine);
        rm_ffilter_engine(engine, 0);
        rm_ffilter_context(context, 0);
        rm_ffilter(filter, filter->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(ffilter)
{
    start();
    tokenizer_o *tk = letters();
    clmatcher *cm = filter_phrases(tk);
    // The phrase list is handed over to the filter, and only the filter is released below.
    ffilter *filter = build_ffilter(cm);
    sink.add(bytes_written([&](FILE *f) { return write_ffilter(f, filter) == 1; }));
    rm_ffilter(filter, 0);
    rm_tokenizer_o(tk, 0);
}
