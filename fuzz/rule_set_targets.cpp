// The rule-set file reader: the fuzzer's bytes as a rule-set file, read rule by rule and
// each automaton handed out walked. "@" in the bytes stands for a directory of this process
// holding a valid transducer file "t" (a -> b) and a valid context file "c" (the word b),
// so that seeds reach the loading of real rules as well as the refusals.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz_support.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_rule_file.h"
#include "qvfs/algo/fso_rule_set.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvstd/file_cookies.h"

namespace {

constexpr int MAX_RULES = 1000;

class RuleFiles {
public:
    RuleFiles()
    {
        char pattern[] = "/tmp/qvfuzz_rules.XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        dir_ = pattern;
        tr_l143 *tr = init_tr_l143(4);
        add_state_tr_l143(tr);
        add_state_tr_l143(tr);
        add_tr_trl143_ordered(tr, 0, 'a', 'b', 1);
        set_type_tr_l143(tr, 1, FSO_FINAL);
        tr->props->epsilon[0] = 0;
        tr->props->epsilon[1] = 0;
        if (FILE *out = fopen((dir_ + "/t").c_str(), "wb")) {
            write_tr_l143(out, tr);
            p_fclose(out);
        }
        free_tr_l143(tr);
        at_l13 *a = init_at_l13(4);
        add_state_atl13(a);
        add_path_tree_atl13(a, 0, "b", FSO_FINAL);
        save_at_l13((dir_ + "/c").c_str(), a);
        free_at_l13(a);
    }
    ~RuleFiles()
    {
        if (dir_.empty())
            return;
        unlink((dir_ + "/t").c_str());
        unlink((dir_ + "/c").c_str());
        rmdir(dir_.c_str());
    }
    const std::string &dir() const { return dir_; }

private:
    std::string dir_;
};

const RuleFiles &rule_files()
{
    static const RuleFiles files;
    return files;
}

void walk(fso *f)
{
    if (f == nullptr)
        return;
    const uint32_t dim = f->slots.spaceDim(f);
    uint32_t L[4] = {0, 0, 0, 0};
    if (dim > 4)
        return;
    fso_trans_iterator it(f);
    for (uint32_t s = 0; s < f->nb_states && it.ok(); s++)
        for (void *t = it.first(s); t != nullptr; t = it.next())
            f->slots.labelsX(f, L, it.get());
}

}   // namespace

QV_FUZZ_TARGET(rule_set_file)
{
    std::string text;
    for (size_t i = 0; i < size; i++)
        if (data[i] == '@')
            text += rule_files().dir();
        else
            text += static_cast<char>(data[i]);
    // Device and process files could block or never end: they are no rule files.
    for (const char *special : {"/dev/", "/proc/", "/sys/"})
        if (text.find(special) != std::string::npos)
            return 0;
    // The source closes its file: a stream of its own, never the harness's.
    FILE *in = tmpfile();
    if (in == nullptr)
        return 0;
    fwrite(text.data(), 1, text.size(), in);
    rewind(in);
    LOC_RS *source = Sfile_to_LOC_RS(in);
    if (source == nullptr) {
        fclose(in);
        return 0;
    }
    fso *T = nullptr, *L = nullptr, *R = nullptr;
    for (int n = 0; n < MAX_RULES && source->next_rule(source, &T, &L, &R) == 1; n++) {
        walk(T);
        walk(L);
        walk(R);
    }
    source->free_rules(source);
    return 0;
}

QV_FUZZ_SEEDS(rule_set_file)
{
    sink.add("@/t\n"
             "@/t @/c\n"
             "# a comment\n"
             "@/t 0 @/c\n"
             "@/t @/c @/c\n"
             "\n"
             "@/t\n");
    sink.add("@/t @/c @/c @/c\n");
    sink.add("@/missing\n@/c\n");
}
