/*
 * Loads a question analyser from its resource directory, releases it, and compiles the question
 * patterns it matches with. The build step turns the pattern text into qpattern.cm, which a later
 * load picks up, so it has to run first for patterns to take effect. Both steps choose their
 * tokenizer through the same helper. The noise list, tokenizer and context are required, while
 * patterns, language package and its options may be absent. The analyser holds one counted use of
 * each shared component, and its release gives these back.
 */
#include "qvqa/qsy/qsy.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvqa/qa_lines.h"
#include "qvqa/qa_tokenizer.h"
#include "qvqa/syndic/syndic.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

struct file_closer {
    void operator()(FILE *f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

file_ptr open_read(const std::string &path)
{
    return file_ptr(std::fopen(path.c_str(), "rb"));
}

std::string in_dir(const char *dir, const char *file)
{
    return std::string(dir) + "/" + file;
}

std::string in_dir(const char *dir, const char *name, const char *suffix)
{
    return std::string(dir) + "/" + name + suffix;
}

// The tokenizer of DIR/tkzo.bin when there is one, else the built-in one; one use held by
// the caller. Null after "Unknown file type in tkzo.bin\n" (or the tokenizer's own error).
tokenizer_o *take_tokenizer(const char *dir, bool announce)
{
    // The two header integers are consumed here, version before type, so the reader called next
    // starts just after them. Only a missing or unopenable file selects the built-in tokenizer; a
    // file of the wrong type is an error.
    tokenizer_o *tk = nullptr;
    if (file_ptr file = open_read(in_dir(dir, "tkzo.bin"))) {
        if (announce)
            qv_diag(QV_DIAG_PROGRESS, "external tokenizer: tkzo.bin\n\n");
        int32_t version = 0, type = 0;
        if (!qv_try_read_int32_t(file.get(), &version) || !qv_try_read_int32_t(file.get(), &type) ||
            type != QSY_TOKENIZER_TYPE) {
            QV_RAISE(QV_ERR_ERROR, "Unknown file type in tkzo.bin\n");
            return nullptr;
        }
        tk = universal_read_tokenizer_o(file.get());
    } else {
        if (announce)
            qv_diag(QV_DIAG_PROGRESS, "simple tokenizer\n\n");
        tk = init_builtin_qa_tokenizer();
    }
    // This use belongs to the caller, who must end it with rm_tokenizer_o.
    if (tk != nullptr)
        add_count_tokenizer_o(tk);
    return tk;
}

// Only the first line counts: a file that opens with a blank line is taken as having no patterns,
// even when patterns follow.
bool first_line_not_empty(const std::string &path)
{
    file_ptr file = open_read(path);
    std::string line;
    return file && read_line_qa(file.get(), line) && !line.empty();
}

}   // namespace

qsy_context *init_qsy_context()
{
    return new (std::nothrow) qsy_context();
}

void rm_qsy_context(qsy_context *context, int32_t owner)
{
    // No use count is consulted here, so a context shared between holders would vanish for all of
    // them.
    if (context != nullptr && context->owner == owner)
        delete context;
}

void set_fromto_qsy_context(qsy_context *context, int32_t from, int32_t to)
{
    if (context == nullptr)
        return;
    context->from = from;
    context->to = to;
}

qsy *load_qsy(const char *dir, const char *name)
{
    if (dir == nullptr || name == nullptr)
        return nullptr;
    file_ptr noise = open_read(in_dir(dir, name, ".noise"));
    if (!noise)
        return nullptr;
    std::unique_ptr<qsy> q(new (std::nothrow) qsy());
    if (!q)
        return nullptr;
    std::string line;
    while (read_line_qa(noise.get(), line))
        if (!line.empty())
            q->noise.insert(line);
    noise.reset();
    q->noise_loaded = 1;

    // The struct holds raw pointers that its destructor doesn't release, so a failed load goes
    // through rm_qsy instead of the unique_ptr's delete. The count is still 0 at this point, so
    // everything taken so far is freed at once.
    auto fail = [&q]() -> qsy * {
        qsy *raw = q.release();
        rm_qsy(raw, raw->owner);
        return nullptr;
    };
    q->tokenizer = take_tokenizer(dir, true);
    if (q->tokenizer == nullptr)
        return fail();
    q->context = init_qsy_context();
    if (q->context == nullptr)
        return fail();

    const std::string compiled = in_dir(dir, "qpattern.cm");
    // The pattern source acts as a switch: without a non-empty first line there, an existing
    // qpattern.cm is ignored. If either file is missing the load goes on without patterns, but a
    // compiled file that opens and can't be loaded fails it.
    if (first_line_not_empty(in_dir(dir, name, ".qpattern")) && open_read(compiled)) {
        q->patterns = load_clmatcher(compiled.c_str());
        if (q->patterns == nullptr)
            return fail();
        inc_refcount_clmatcher(q->patterns);
        q->has_patterns = 1;
    }

    const std::string package = in_dir(dir, "english.tlp");
    if (open_read(package)) {
        q->tlp = load_language_pkg(package.c_str());
        // Unlike the patterns, a package that fails to load is tolerated and the pointer just
        // stays null.
        if (q->tlp != nullptr)
            q->tlp->ref_count++;
    }
    // The options are optional too: without their file the package's own tag prefixes decide.
    const std::string options = in_dir(dir, "tlp_context.config");
    if (open_read(options)) {
        q->tlp_context = load_txt_language_pkg_context(options.c_str());
        if (q->tlp_context != nullptr)
            q->tlp_context->ref_count++;
    }
    return q.release();
}

void rm_qsy(qsy *q, int32_t owner)
{
    if (q == nullptr || q->owner != owner)
        return;
    // Counts 0 and 1 both mean last holder. From a count of 3, two calls only lower it to 1 and
    // the third frees the analyser.
    if (q->count > 1) {
        q->count--;
        return;
    }
    if (q->tokenizer != nullptr)
        rm_tokenizer_o(q->tokenizer, q->tokenizer->owner);
    if (q->patterns != nullptr)
        rm_clmatcher(q->patterns, q->patterns->owner);
    if (q->tlp != nullptr)
        rm_language_pkg(q->tlp, q->tlp->owner);
    if (q->tlp_context != nullptr)
        rm_language_pkg_context(q->tlp_context, q->tlp_context->owner);
    if (q->dic != nullptr)
        rm_syndic(q->dic, q->dic->owner);
    rm_qsy_context(q->context, q->context != nullptr ? q->context->owner : 0);
    delete q;
}

void set_syndic_qsy(qsy *q, syndic *dic)
{
    // Attaching the dictionary already held changes no count, so repeated calls are harmless.
    if (q == nullptr || q->dic == dic)
        return;
    if (dic != nullptr)
        dic->count++;
    if (q->dic != nullptr)
        rm_syndic(q->dic, q->dic->owner);
    q->dic = dic;
}

int build_qsy(const char *name, const char *dir)
{
    if (name == nullptr || dir == nullptr)
        return 1;
    const std::string source = in_dir(dir, name, ".qpattern");
    const std::string staged = in_dir(dir, name, ".newqpattern");
    {
        // This block closes both files before the classifier builder opens the staged one by its
        // path.
        file_ptr in = open_read(source);
        if (!in)
            return 1;
        file_ptr out(std::fopen(staged.c_str(), "wb"));
        if (!out) {
            QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", staged.c_str());
            return 0;
        }
        std::string line;
        while (read_line_qa(in.get(), line)) {
            if (line.empty())
                continue;
            // Blanks become '/', the word separator given to the classifier builder below, and
            // each pattern gets the class 1 after a comma. The line "what is" is staged as
            // "what/is,1".
            for (char &c : line)
                if (c == ' ')
                    c = '/';
            std::fprintf(out.get(), "%s,1\n", line.c_str());
        }
        // Buffered output may fail only when flushed, so the flush comes first and the error flag
        // then also covers earlier writes.
        if (std::fflush(out.get()) != 0 || std::ferror(out.get()) != 0) {
            QV_RAISE(QV_ERR_ERROR, "%s: cannot write file\n", staged.c_str());
            return 0;
        }
    }
    classifier *cl = build_classifier_with_exact_strings(staged.c_str(), '/', ',', 1);
    if (cl == nullptr)
        return 0;
    tokenizer_o *tk = take_tokenizer(dir, false);
    if (tk == nullptr) {
        rm_classifier(cl, 0);
        return 0;
    }
    // The case table is optional; without its file the matcher is built with a null one.
    case_semantic *cases = nullptr;
    const std::string case_path = in_dir(dir, "english_standard.case_semantic");
    if (open_read(case_path))
        cases = load_case_semantic(case_path.c_str());
    clmatcher *cm = build_clmatcher(tk, cl, cases);
    // Ends the use taken above, whether or not the matcher was built.
    rm_tokenizer_o(tk, tk->owner);
    int ok = 0;
    if (cm != nullptr) {
        ok = save_clmatcher(in_dir(dir, "qpattern.cm").c_str(), cm);
        if (!ok)
            QV_RAISE(QV_ERR_ERROR, "%s: cannot write file\n", in_dir(dir, "qpattern.cm").c_str());
        // A built matcher answers for the classifier and case table, so only it is released here.
        // When building fails they are still this function's own, and the other branch frees them.
        rm_clmatcher(cm, cm->owner);
    } else {
        rm_classifier(cl, 0);
        if (cases != nullptr)
            rm_case_semantic(cases, 0);
    }
    return ok;
}
