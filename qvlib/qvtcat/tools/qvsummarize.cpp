// qvsummarize: builds a summariser file from its resources, and summarises documents with it.
//   qvsummarize build OUT.sum -tokenizer F -concepts F [-extractor] [-special F] [-tagger F]
//                     [-abbrev F] [-utkzo F -chmap F] [-first F] [-names F PATTERNS]
//   qvsummarize run SUMMARIZER.sum [-sentences N] [-chars N] [-percent P]
//                   [-format text|html|xml] [-encoding NAME] [-positions] [-keywords N] FILE...
// build: -concepts is a concept matcher, or with -extractor a concept extractor; -names takes
// the name matcher and its name patterns. When a resource given cannot be loaded no file is
// written, so that a summariser never silently lacks a part it was asked for. run: -encoding names the files' encoding (ISO-8859-1
// when not given; a Chinese or Japanese summariser reads "utf-8" through its character map). each FILE's summary goes to standard output, one
// sentence a line in document order ("[start-end]:" first with -positions), then with
// -keywords N a line "keywords: " with up to N keywords separated by "; ". With more than one
// FILE each summary is headed by "==> FILE <==". Without -sentences, -chars or -percent a
// summary has 5 sentences. Errors go to standard error; a FILE that cannot be read is named
// there and the others are still summarised. Exit status 0 when everything was done, 1 after
// an error, 2 for a wrong command line (the usage is shown).
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_encoding.h"
#include "qvtcat/summarizer/summarizer.h"
#include "qvtcat/summarizer/summarizer_context.h"
#include "qvtcat/summarizer/summarizer_engine.h"
#include "qvtcat/summarizer/summarizer_file.h"
#include "qvtcat/summarizer/summarizer_input.h"
#include "qvtcat/summarizer/summarizer_result.h"
#include "qvtcat/summarizer/summarizer_run.h"
#include "qvtkzo/qvtkzo_kinds.h"

namespace {

const char usage_text[] =
    "usage: qvsummarize build OUT.sum -tokenizer F -concepts F [-extractor] [-special F] [-tagger F]\n"
    "                         [-abbrev F] [-utkzo F -chmap F] [-first F] [-names F PATTERNS]\n"
    "       qvsummarize run SUMMARIZER.sum [-sentences N] [-chars N] [-percent P]\n"
    "                       [-format text|html|xml] [-encoding NAME] [-positions] [-keywords N] FILE...\n";

int usage()
{
    fputs(usage_text, stderr);
    return 2;
}

int errors_seen = 0;

// Every error the library raises is shown here; the status is decided at the end.
void report(uint32_t code, const char *text)
{
    if (code != QV_ERR_WARNING)
        errors_seen++;
    const size_t n = strlen(text);
    fprintf(stderr, "qvsummarize: %s%s%s", code == QV_ERR_WARNING ? "warning: " : "", text,
            n == 0 || text[n - 1] != '\n' ? "\n" : "");
}

bool registered()
{
    return register_qvfs_kinds() == 1 && register_qvtkzo_kinds() == 1 && register_qvltk_kinds() == 1 &&
           register_qvcl_kinds() == 1 && register_qvmrph_kinds() == 1 && register_qvcjk_kinds() == 1;
}

// A whole decimal number within [0, limit]; false for anything else.
bool number(const char *text, uint32_t limit, uint32_t *value)
{
    if (text == nullptr || *text < '0' || *text > '9')
        return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > limit)
        return false;
    *value = uint32_t(v);
    return true;
}

struct build_options {
    const char *out = nullptr;
    const char *tokenizer = nullptr;
    const char *concepts = nullptr;
    bool extractor = false;
    const char *special = nullptr;
    const char *tagger = nullptr;
    const char *abbreviations = nullptr;
    const char *u_tokenizer = nullptr;
    const char *character_map = nullptr;
    const char *first_mention = nullptr;
    const char *names = nullptr;
    const char *name_patterns = nullptr;
};

int build(int argc, char **argv)
{
    if (argc < 1 || argv[0][0] == '-')
        return usage();
    build_options o;
    o.out = argv[0];
    struct path_option {
        const char *name;
        const char **slot;
    };
    const path_option paths[] = {{"-tokenizer", &o.tokenizer}, {"-concepts", &o.concepts},
                                 {"-special", &o.special},     {"-tagger", &o.tagger},
                                 {"-abbrev", &o.abbreviations}, {"-utkzo", &o.u_tokenizer},
                                 {"-chmap", &o.character_map}, {"-first", &o.first_mention}};
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (strcmp(arg, "-extractor") == 0) {
            o.extractor = true;
            continue;
        }
        if (strcmp(arg, "-names") == 0) {
            if (i + 2 >= argc)
                return usage();
            o.names = argv[++i];
            o.name_patterns = argv[++i];
            continue;
        }
        bool known = false;
        for (const path_option &p : paths) {
            if (strcmp(arg, p.name) != 0)
                continue;
            if (i + 1 >= argc)
                return usage();
            *p.slot = argv[++i];
            known = true;
            break;
        }
        if (!known)
            return usage();
    }
    // The Unicode tokenizer converts through its character map: one without the other is
    // a summariser that cannot read its documents.
    if (o.tokenizer == nullptr || o.concepts == nullptr || (o.u_tokenizer == nullptr) != (o.character_map == nullptr))
        return usage();
    if (!registered())
        return 1;
    summarizer *s = (o.extractor ? build_summarizer_with_concepts : build_summarizer)(
        o.tokenizer, o.concepts, o.special, o.tagger, o.abbreviations, o.u_tokenizer, o.character_map,
        o.first_mention);
    if (s == nullptr)
        return 1;
    int status = errors_seen == 0 ? 0 : 1;
    if (o.names != nullptr && set_name_matcher_summarizer(s, o.names, o.name_patterns) != 1)
        status = 1;
    // A summariser missing a component it was asked for is not written.
    if (status == 0 && write_summarizer(o.out, s) != 1)
        status = 1;
    rm_summarizer(s, s->owner);
    return status != 0 || errors_seen != 0 ? 1 : 0;
}

struct run_options {
    const char *summarizer_path = nullptr;
    bool sentences_given = false;
    uint32_t sentences = 5;
    bool chars_given = false;
    uint32_t chars = 0;
    uint32_t percent = 0;
    const char *format = "text";
    const char *encoding = nullptr;
    bool positions = false;
    uint32_t keywords = 0;
    std::vector<const char *> files;
};

// The owned objects of one run, released in any case.
struct run_objects {
    summarizer *sum = nullptr;
    summarizer_context *context = nullptr;
    summarizer_engine *engine = nullptr;
    summarizer_input *input = nullptr;
    summarizer_result *result = nullptr;
    d_string *text = nullptr;
    ~run_objects()
    {
        free_d_string(text);
        rm_summarizer_result(result, result == nullptr ? 0 : result->owner);
        rm_summarizer_input(input, input == nullptr ? 0 : input->owner);
        rm_summarizer_engine(engine, engine == nullptr ? 0 : engine->owner);
        rm_summarizer_context(context, context == nullptr ? 0 : context->owner);
        rm_summarizer(sum, sum == nullptr ? 0 : sum->owner);
    }
};

constexpr int32_t kId = 1;   // the one summary asked of each document

bool print_keywords(const summarizer_result *result, uint32_t wanted)
{
    uint32_t count = 0;
    const d_strings *words = get_keywords_summarizer_result(&count, result);
    fputs("keywords: ", stdout);
    const uint32_t n = words == nullptr ? 0 : get_nb_strings_d_strings(words);
    for (uint32_t k = 0; k < n && k < count && k < wanted; k++)
        fprintf(stdout, "%s%s", k == 0 ? "" : "; ", get_at_d_strings(nullptr, words, k));
    return fputc('\n', stdout) != EOF;
}

int run(int argc, char **argv)
{
    if (argc < 1 || argv[0][0] == '-')
        return usage();
    run_options o;
    o.summarizer_path = argv[0];
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        const char *arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (strcmp(arg, "-positions") == 0) {
            o.positions = true;
            continue;
        }
        if (strcmp(arg, "-sentences") == 0) {
            if (!number(value, QV_NONE - 1, &o.sentences))
                return usage();
            o.sentences_given = true;
        } else if (strcmp(arg, "-chars") == 0) {
            if (!number(value, QV_NONE - 1, &o.chars))
                return usage();
            o.chars_given = true;
        } else if (strcmp(arg, "-percent") == 0) {
            if (!number(value, 100, &o.percent) || o.percent == 0)
                return usage();
        } else if (strcmp(arg, "-keywords") == 0) {
            if (!number(value, INT32_MAX, &o.keywords))
                return usage();
        } else if (strcmp(arg, "-format") == 0) {
            if (value == nullptr || (strcmp(value, "text") != 0 && strcmp(value, "html") != 0 && strcmp(value, "xml") != 0))
                return usage();
            o.format = value;
        } else if (strcmp(arg, "-encoding") == 0) {
            if (value == nullptr || str_to_id_qv_encoding(value) == QV_ENCODING_UNKNOWN)
                return usage();
            o.encoding = value;
        } else {
            return usage();
        }
        i++;
    }
    for (; i < argc; i++)
        o.files.push_back(argv[i]);
    if (o.files.empty())
        return usage();
    if (!registered())
        return 1;

    run_objects r;
    r.sum = load_summarizer(o.summarizer_path);
    if (r.sum == nullptr)
        return 1;
    r.sum->count++;
    r.context = init_summarizer_context();
    r.engine = init_summarizer_engine();
    r.input = init_summarizer_input();
    r.result = init_summarizer_result();
    r.text = init_d_string(1000);
    if (r.context == nullptr || r.engine == nullptr || r.input == nullptr || r.result == nullptr || r.text == nullptr) {
        fputs("qvsummarize: out of memory\n", stderr);
        return 1;
    }
    // A percent alone bounds an id that has no sentence count of its own.
    const bool by_count = o.sentences_given || (!o.chars_given && o.percent == 0);
    bool made = true;
    if (o.chars_given)
        made = set_char_length_summarizer_context(r.context, kId, o.chars, 0) == 1;
    else if (!by_count)
        made = set_char_length_summarizer_context(r.context, kId, SUMMARIZER_NO_LIMIT, 0) == 1;
    if (made && by_count)
        made = set_sent_length_summarizer_context(r.context, kId, o.sentences) == 1;
    if (!made) {
        fputs("qvsummarize: out of memory\n", stderr);
        return 1;
    }
    if (o.percent != 0)
        set_sent_percent_summarizer_context(r.context, o.percent);
    if (o.positions)
        set_with_pos_summarizer_context(r.context, 1);
    if (o.keywords != 0)
        set_extract_keywords_summarizer_context(r.context, int32_t(o.keywords));
    if (set_format_summarizer_input(r.input, o.format) != 1 ||
        (o.encoding != nullptr && set_encoding_summarizer_input(r.input, o.encoding) != 1))
        return 1;

    int status = 0;
    for (const char *path : o.files) {
        if (set_file_summarizer_input(r.input, path, r.engine) != 1) {
            fprintf(stderr, "qvsummarize: cannot read %s\n", path);
            status = 1;
            continue;
        }
        const int before = errors_seen;
        if (compute_summarizer(r.result, r.input, r.sum, r.context, r.engine, 1, 0) != 1 || errors_seen != before) {
            fprintf(stderr, "qvsummarize: cannot summarise %s\n", path);
            status = 1;
            continue;
        }
        get_string_summarizer_result(r.text, kId, r.sum, r.context, r.engine, r.result);
        if (o.files.size() > 1)
            fprintf(stdout, "==> %s <==\n", path);
        fputs(get_buff_d_string(r.text), stdout);
        if (o.keywords != 0)
            print_keywords(r.result, o.keywords);
    }
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fputs("qvsummarize: write error on standard output\n", stderr);
        status = 1;
    }
    return status != 0 || errors_seen != 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    set_pcatch(report);
    if (strcmp(argv[1], "build") == 0)
        return build(argc - 2, argv + 2);
    if (strcmp(argv[1], "run") == 0)
        return run(argc - 2, argv + 2);
    return usage();
}
