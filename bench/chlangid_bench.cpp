// Encoding and language identification over the generated corpus of the model tests (every
// encoding branch, HTML and plain), beside the Debian peers: libcld2 and libexttextcat for
// the language, libuchardet and libenca for the encoding. Prints documents per second of each,
// its accuracy against what each document really is, how often our answer is the one the
// corpus expects, the agreement with each peer and the speed ratios.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <enca.h>
#include <uchardet.h>

#include <cld2/public/compact_lang_det.h>   // uses FILE without including stdio
#include <libexttextcat/textcat.h>

#include "bench_support.h"
#include "qvcharlang/chlangid/chlangid.h"
#include "qvcharlang/chlangid/chlangid_context.h"
#include "qvcharlang/chlangid/chlangid_identify.h"
#include "qvcharlang/tests/chlangid_corpus.h"
#include "qvstd/d_string.h"

namespace CLD2 {
const char *LanguageCode(Language lang);   // exported by libcld2; declared in its internal headers
}

namespace {

using chlangid_corpus::canonical_encoding;
using chlangid_corpus::corpus_case;

constexpr int kVariants = 20;          // each case of the corpus with as many draws of words
constexpr size_t kDictionaryStep = 4;  // one word in four of each Debian list in the model
const char kTextcatConfig[] = "/usr/share/libexttextcat/fpdb.conf";
const char kTextcatModels[] = "/usr/share/libexttextcat/";

struct bench_doc {
    corpus_case c;
    chlangid_corpus::corpus_truth truth;
    bool ascii;   // every byte below 0x80: ASCII, UTF-8 and the Latin encodings all read it
};

struct bench_state {
    std::string dir;
    chlangid *model = nullptr;
    std::vector<bench_doc> docs;
};

bench_state &state_of()
{
    static bench_state s;
    if (s.model != nullptr)
        return s;
    char pattern[] = "/tmp/chlangid_bench.XXXXXX";
    s.dir = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    const chlangid_corpus::model_lists lists = chlangid_corpus::make_model_lists(kDictionaryStep);
    s.model = chlangid_corpus::load_corpus_model(s.dir, lists);
    for (corpus_case &c : chlangid_corpus::make_corpus(lists, kVariants)) {
        bool ascii = true;
        for (unsigned char b : c.bytes)
            ascii = ascii && b < 0x80;
        bench_doc d{std::move(c), {}, ascii};
        d.truth = chlangid_corpus::truth_of(d.c);
        s.docs.push_back(std::move(d));
    }
    return s;
}

// Language names as ISO codes, ours and the peers'.
std::string code_of_ours(const std::string &name)
{
    static const std::pair<const char *, const char *> names[] = {
        {"ENGLISH", "en"}, {"FRENCH", "fr"}, {"SPANISH", "es"},  {"GERMAN", "de"}, {"ITALIAN", "it"},
        {"RUSSIAN", "ru"}, {"UKRAINIAN", "uk"}, {"BULGARIAN", "bg"}, {"GREEK", "el"}, {"HEBREW", "he"},
        {"ARABIC", "ar"},  {"THAI", "th"},   {"JAPANESE", "ja"}, {"CHINESE", "zh"}, {"KOREAN", "ko"},
    };
    for (const auto &[prefix, code] : names)
        if (name.rfind(prefix, 0) == 0)
            return code;
    return "";
}
std::string code_of_peer(const std::string &name)
{
    std::string code = name.substr(0, name.find('-'));
    if (code == "iw")
        code = "he";   // cld2's code for Hebrew
    return code == "un" || code == "xx" ? "" : code;
}

// One answer: language code and canonical encoding; empty when none.
struct answer {
    std::string language;
    std::string encoding;
};

struct ours_engine {
    chlangid_context *context = init_chlangid_context();
    chlangid_result *result = init_chlangid_result();
    d_string *encoding = init_d_string(100), *language = init_d_string(100);
    ~ours_engine()
    {
        rm_chlangid_context(context, 0);
        rm_chlangid_result(result, 0);
        free_d_string(encoding);
        free_d_string(language);
    }
    int identify(const chlangid *model, const corpus_case &c)
    {
        return c.pass == chlangid_corpus::passing::with_length
                   ? langid_chlangid_with_len(result, c.bytes.data(), c.bytes.size(), context, model)
                   : langid_chlangid(result, c.bytes.c_str(), context, model);
    }
    answer read() const
    {
        if (get_result_chlangid_result(encoding, language, 0, result) != 1)
            return {};
        return {code_of_ours(get_buff_d_string(language)), canonical_encoding(get_buff_d_string(encoding))};
    }
};

struct textcat_engine {
    void *handle = special_textcat_Init(kTextcatConfig, kTextcatModels);
    textcat_engine()
    {
        if (handle != nullptr)
            textcat_SetProperty(handle, TCPROP_UTF8AWARE, 1);
    }
    ~textcat_engine()
    {
        if (handle != nullptr)
            textcat_Done(handle);
    }
    std::string classify(const std::string &utf8) const
    {
        if (handle == nullptr || utf8.empty())
            return "";
        const char *out = textcat_Classify(handle, utf8.data(), utf8.size());
        if (out == nullptr || out[0] != '[')
            return "";   // "UNKNOWN" or "SHORT"
        const char *end = strchr(out, ']');
        return code_of_peer(std::string(out + 1, end != nullptr ? end : out + strlen(out)));
    }
};

std::string cld2_language(const bench_doc &d)
{
    if (d.c.utf8.empty())
        return "";
    bool reliable = false;
    const CLD2::Language l =
        CLD2::DetectLanguage(d.c.utf8.data(), static_cast<int>(d.c.utf8.size()), !d.c.html, &reliable);
    return code_of_peer(CLD2::LanguageCode(l));
}

std::string uchardet_encoding(uchardet_t detector, const bench_doc &d)
{
    uchardet_reset(detector);
    uchardet_handle_data(detector, d.c.bytes.data(), d.c.bytes.size());
    uchardet_data_end(detector);
    const char *name = uchardet_get_charset(detector);
    return name != nullptr && name[0] != '\0' ? canonical_encoding(name) : "";
}

// enca knows one language's encodings per analyser: Russian (Cyrillic single-byte forms and
// the Unicode ones) is the widest of ours.
struct enca_engine {
    EncaAnalyser analyser = enca_analyser_alloc("ru");
    enca_engine()
    {
        if (analyser != nullptr)
            enca_set_threshold(analyser, 1.38);
    }
    ~enca_engine()
    {
        if (analyser != nullptr)
            enca_analyser_free(analyser);
    }
    std::string encoding(const bench_doc &d) const
    {
        if (analyser == nullptr || d.c.bytes.empty())
            return "";
        const EncaEncoding e = enca_analyse_const(analyser, reinterpret_cast<const unsigned char *>(d.c.bytes.data()),
                                                  d.c.bytes.size());
        if (!enca_charset_is_known(e.charset))
            return "";
        const char *name = enca_charset_name(e.charset, ENCA_NAME_STYLE_ICONV);
        return name != nullptr ? canonical_encoding(name) : "";
    }
};

// An encoding answer is right when it is the document's, or the document is plain ASCII and
// the answer reads ASCII the same, or it names the same family (UTF-16 of either order,
// CP1252 for ISO-8859-1 text).
bool encoding_right(const bench_doc &d, const std::string &got)
{
    const std::string &want = d.truth.encoding;
    if (want.empty())
        return got.empty();
    if (got == want)
        return true;
    if (d.ascii && (got == "ASCII" || got == "UTF-8" || got == "ISO-8859-1" || got == "CP1252"))
        return true;
    if (got.rfind("UTF-16", 0) == 0 && want.rfind("UTF-16", 0) == 0 && (got == "UTF-16" || want == "UTF-16"))
        return true;
    return want == "ISO-8859-1" && got == "CP1252";
}
bool language_right(const bench_doc &d, const std::string &got)
{
    return got == d.truth.language;
}

// Every document of the corpus through identify, once per round: documents per second.
template <class Identify>
void over_documents(benchmark::State &state, Identify identify)
{
    const bench_state &s = state_of();
    int64_t docs = 0;
    for (auto _ : state)
        for (const bench_doc &d : s.docs) {
            benchmark::DoNotOptimize(identify(d));
            docs++;
        }
    state.counters["docs/s"] = benchmark::Counter(static_cast<double>(docs), benchmark::Counter::kIsRate);
}

void BM_Chlangid(benchmark::State &state)
{
    ours_engine engine;
    const chlangid *model = state_of().model;
    over_documents(state, [&](const bench_doc &d) { return engine.identify(model, d.c); });
}
BENCHMARK(BM_Chlangid);

void BM_Cld2(benchmark::State &state)
{
    over_documents(state, [](const bench_doc &d) { return cld2_language(d); });
}
BENCHMARK(BM_Cld2);

void BM_Exttextcat(benchmark::State &state)
{
    const textcat_engine textcat;
    over_documents(state, [&](const bench_doc &d) { return textcat.classify(d.c.utf8); });
}
BENCHMARK(BM_Exttextcat);

void BM_Uchardet(benchmark::State &state)
{
    uchardet_t detector = uchardet_new();
    over_documents(state, [&](const bench_doc &d) { return uchardet_encoding(detector, d); });
    uchardet_delete(detector);
}
BENCHMARK(BM_Uchardet);

void BM_Enca(benchmark::State &state)
{
    const enca_engine enca;
    over_documents(state, [&](const bench_doc &d) { return enca.encoding(d); });
}
BENCHMARK(BM_Enca);

// Language columns count over the documents that have a language, encoding columns over
// those that have an encoding (the empty text and the punctuation have neither).
struct tally {
    int docs = 0, with_language = 0, with_encoding = 0, ours_language = 0, ours_encoding = 0, ours_expected = 0,
        cld2 = 0, textcat = 0, uchardet = 0, enca = 0;
};

double percent(int n, int of)
{
    return of > 0 ? 100.0 * n / of : 0.0;
}

// Accuracy of each detector by group of documents and in all, and the agreements.
void print_accuracy()
{
    const bench_state &s = state_of();
    if (s.model == nullptr) {
        printf("\nno model: the word lists or the CJK tables could not be written\n");
        return;
    }
    ours_engine ours;
    const textcat_engine textcat;
    const enca_engine enca;
    uchardet_t detector = uchardet_new();
    std::map<std::string, tally> groups;
    tally all;
    int agree_cld2 = 0, agree_textcat = 0, agree_uchardet = 0, agree_enca = 0, languages = 0, encodings = 0;
    for (const bench_doc &d : s.docs) {
        const int count = ours.identify(s.model, d.c);
        const answer a = ours.read();
        const std::string cld2 = cld2_language(d), tc = textcat.classify(d.c.utf8);
        const std::string uc = uchardet_encoding(detector, d), en = enca.encoding(d);
        const bool expected = count == d.c.count &&
                              (count == 0 || (a.language == code_of_ours(d.c.language) &&
                                              a.encoding == canonical_encoding(d.c.encoding)));
        const std::string group = d.c.name.substr(0, d.c.name.find_first_of("-#"));
        tally *targets[] = {&groups[group], &all};
        const bool has_language = !d.truth.language.empty(), has_encoding = !d.truth.encoding.empty();
        for (tally *t : targets) {
            t->docs++;
            t->ours_expected += expected;
            if (has_language) {
                t->with_language++;
                t->ours_language += language_right(d, a.language);
                t->cld2 += language_right(d, cld2);
                t->textcat += language_right(d, tc);
            }
            if (has_encoding) {
                t->with_encoding++;
                t->ours_encoding += encoding_right(d, a.encoding);
                t->uchardet += encoding_right(d, uc);
                t->enca += encoding_right(d, en);
            }
        }
        if (!d.truth.language.empty()) {
            languages++;
            agree_cld2 += a.language == cld2;
            agree_textcat += a.language == tc;
        }
        if (!d.truth.encoding.empty()) {
            encodings++;
            agree_uchardet += a.encoding == uc;
            agree_enca += a.encoding == en;
        }
    }
    uchardet_delete(detector);
    printf("\ncorpus: %zu documents (%d draws of each case), model of one word in %zu of each Debian list\n",
           s.docs.size(), kVariants, kDictionaryStep);
    printf("language peers read each document's UTF-8 form; ours and the encoding peers its bytes\n");
    printf("%-12s %5s | %8s %8s %8s | %8s %8s %8s | %8s\n", "group", "docs", "ours lg", "cld2", "textcat", "ours enc",
           "uchardet", "enca(ru)", "expected");
    const auto cell = [](int n, int of) {
        if (of == 0)
            printf(" %8s", "-");
        else
            printf(" %7.1f%%", percent(n, of));
    };
    const auto row = [&](const char *name, const tally &t) {
        printf("%-12s %5d |", name, t.docs);
        for (int n : {t.ours_language, t.cld2, t.textcat})
            cell(n, t.with_language);
        printf(" |");
        for (int n : {t.ours_encoding, t.uchardet, t.enca})
            cell(n, t.with_encoding);
        printf(" |");
        cell(t.ours_expected, t.docs);
        printf("\n");
    };
    for (const auto &[name, t] : groups)
        row(name.c_str(), t);
    row("all", all);
    printf("expected: our answer is the one the corpus expects (the identification steps worked through)\n");
    printf("same language as cld2 on %.1f%%, as exttextcat on %.1f%% of %d documents with a language\n",
           percent(agree_cld2, languages), percent(agree_textcat, languages), languages);
    printf("same encoding as uchardet on %.1f%%, as enca on %.1f%% of %d documents with an encoding\n",
           percent(agree_uchardet, encodings), percent(agree_enca, encodings), encodings);
}

}  // namespace

int main(int argc, char **argv)
{
    const int rc = qv_bench::run_with_ratios(argc, argv, "peer time / ours (above 1: ours is faster)",
                                             {{"language: cld2", "BM_Chlangid", "BM_Cld2"},
                                              {"language: exttextcat", "BM_Chlangid", "BM_Exttextcat"},
                                              {"encoding: uchardet", "BM_Chlangid", "BM_Uchardet"},
                                              {"encoding: enca", "BM_Chlangid", "BM_Enca"}});
    print_accuracy();
    return rc;
}
