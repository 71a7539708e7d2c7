// Word lists of CLASSIFIER concepts from outside bytes. The first byte chooses: the list
// pretokenized with every variant and the result turned back into a plain list; the bytes
// taken as a pretokenized list and untokenized; or the bytes as a string-mapping file whose
// matcher then maps a fixed pretokenized list. Every line written must keep its comma.
// Seeds: the writer's pretokenized form of a small list, that list itself and a mapping.
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcl/clmatcher.h"
#include "qvltk/tokenizer_o_2.h"
#include "qvstd/d_string.h"
#include "qvtcat/concepts/concepts_pretok.h"
#include "qvtkzo/case.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::selected;

namespace {

const char kCases[] = "CASE_STANDARD\nAa \xC0\xE0 \xC1\xE1\nEe \xC9\xE9\xC8\xE8\nNn\nOo\nYy\nRr\nKk\n\n";
const char kPlainList[] = "New York,city\n\xE9l\xE8ve,x\ndon't,v\nA&B,co,1\n1\\c000 and/or,n\n";

// The whitespace tokenizer, its token, the writer's scratch and the case table of one run.
struct kit {
    tokenizer_o *tk = regset_to_tokenizer_o("[^ ]");
    token *t = tk != nullptr ? getToken_tokenizer_o(tk) : nullptr;
    d_string *s[6] = {init_d_string(8), init_d_string(8), init_d_string(8),
                      init_d_string(8), init_d_string(8), init_d_string(8)};
    case_semantic *cases = nullptr;
    kit()
    {
        if (tk != nullptr)
            add_count_tokenizer_o(tk);
        if (FILE *in = fmemopen(const_cast<char *>(kCases), sizeof kCases - 1, "r")) {
            cases = read_from_txt_file_case_semantic(in);
            fclose(in);
        }
    }
    ~kit()
    {
        for (d_string *d : s)
            free_d_string(d);
        if (t != nullptr)
            rmToken_tokenizer_o(tk, t, t->owner);
        rm_tokenizer_o(tk, 0);
        rm_case_semantic(cases, 0);
    }
    bool ok() const
    {
        for (d_string *d : s)
            if (d == nullptr)
                return false;
        return t != nullptr && cases != nullptr;
    }
};

std::string bytes_of(FILE *f)
{
    std::string out;
    rewind(f);
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;)
        out.append(buffer, n);
    return out;
}

// Every written line is "entry,information".
void check_lines(const std::string &text)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            std::abort();   // every line ends
        if (text.find(',', at) >= end)
            std::abort();
        at = end + 1;
    }
}

int pretokenize(kit &k, FILE *in, FILE *out)
{
    return pretokenize_classifier_stream_concepts(out, in, k.tk, k.t, k.s[0], k.s[1], k.s[2], k.s[3], k.s[4],
                                                  k.s[5], 1, 1, 1, 1, k.cases, nullptr);
}

void untokenize(FILE *in, const case_semantic *cases, const clmatcher *cm)
{
    FILE *out = tmpfile();
    if (out == nullptr)
        return;
    if (untokenize_classifier_stream_concepts(out, in, cases, cm) == 1)
        check_lines(bytes_of(out));
    fclose(out);
}

}  // namespace

QV_FUZZ_TARGET(concepts_pretok)
{
    qv_fuzz::quiet_errors();
    register_qvtkzo_kinds();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 3, &s))
        return 0;
    kit k;
    if (!k.ok())
        return 0;
    if (s.which == 0) {
        qv_fuzz::MemFile in(s.data, s.size);
        FILE *out = tmpfile();
        if (in.get() != nullptr && out != nullptr && pretokenize(k, in.get(), out) == 1) {
            check_lines(bytes_of(out));
            rewind(out);
            untokenize(out, k.cases, nullptr);
        }
        if (out != nullptr)
            fclose(out);
    } else if (s.which == 1) {
        qv_fuzz::MemFile in(s.data, s.size);
        if (in.get() != nullptr)
            untokenize(in.get(), k.cases, nullptr);
    } else {
        qv_fuzz::StdoutAway quiet;   // the classifier build counts its blocks
        qv_fuzz::TempFile mapping(s.data, s.size);
        clmatcher *cm = mapping.ok() ? build_strmap_concepts(mapping.path(), k.tk) : nullptr;
        if (cm != nullptr) {
            const char list[] = "I/love/New/York,x\nJean/dash/Paul,y\n\xE9l\xE8ve,z\n";
            if (FILE *in = fmemopen(const_cast<char *>(list), sizeof list - 1, "r")) {
                untokenize(in, k.cases, cm);
                fclose(in);
            }
            rm_clmatcher(cm, 0);
        }
    }
    return 0;
}

QV_FUZZ_SEEDS(concepts_pretok)
{
    register_qvtkzo_kinds();
    kit k;
    if (k.ok()) {
        FILE *in = fmemopen(const_cast<char *>(kPlainList), sizeof kPlainList - 1, "r");
        FILE *out = tmpfile();
        if (in != nullptr && out != nullptr && pretokenize(k, in, out) == 1) {
            const std::string written = bytes_of(out);
            sink.add(selected(1, written));
            sink.add(selected(1, written.substr(0, written.size() / 2)));
        }
        if (in != nullptr)
            fclose(in);
        if (out != nullptr)
            fclose(out);
    }
    sink.add(selected(0, kPlainList));
    sink.add(selected(0, "\n,\n   ,x\nno comma\n__REGEX__,y\n"));
    sink.add(selected(1, "don/'/t,v\na/\\c/b,q\ntrailing/\nNEW/YORK,c\n"));
    sink.add(selected(2, "New York,NYC\ndash,-\nno comma\n\\c,comma\n"));
}

namespace {

int remove_scratch_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

}  // namespace

// The configuration rewriter opens the lists and resources its lines name and writes beside
// them: it runs inside a scratch folder of its own, on texts without a "/", so every name it
// meets stays in that folder (a name like ".." is a folder, which no reader takes as a file).
QV_FUZZ_TARGET(concepts_pretok_config)
{
    if (std::memchr(data, '/', size) != nullptr)
        return 0;
    qv_fuzz::quiet_errors();
    register_qvtkzo_kinds();
    char pattern[] = "/tmp/qvfuzz-pretok.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 0;
    const int previous = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (previous >= 0 && chdir(pattern) == 0) {
        if (FILE *list = fopen("cities.txt", "w")) {
            fputs("New York,city\nSan\\cJose,city\n\xE9l\xE8ve,x\n", list);
            fclose(list);
        }
        qv_fuzz::MemFile in(data, size);
        FILE *out = tmpfile();
        int loaded = 0;
        if (in.get() != nullptr && out != nullptr)
            pretokenize_config_stream_concepts(out, in.get(), 1, 1, 1, 1, &loaded);
        if (out != nullptr)
            fclose(out);
        if (fchdir(previous) != 0)
            abort();
    }
    if (previous >= 0)
        close(previous);
    nftw(pattern, remove_scratch_entry, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}

QV_FUZZ_SEEDS(concepts_pretok_config)
{
    sink.add("CONCEPT=City:CLASSIFIER:cities.txt\nLEVEL=1\n");
    sink.add("TOKENIZER=missing.tkz\nCONCEPT=City:CLASSIFIER/I:cities.txt\nCONCEPT=NOKIND\n");
    sink.add("CASE_SEMANTIC=none.txt\nCASE_MAPPING=none.map\nCONCEPT=R:CLASSIFIER:..\n");
}

