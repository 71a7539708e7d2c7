// chinese_synonym: builds the Chinese synonym file from "key,info" lists, and looks up words
// read from standard input with such a file. Errors are reported on standard error.
// Usage: chinese_synonym build OUT SYNONYMS S2T T2S [-customer EXISTING]
//        chinese_synonym lookup FILE [-input CLASS] [-enable CLASS,...]
// build: SYNONYMS holds word -> "syn:class;..." lines, S2T simplified -> traditional and T2S
// traditional -> simplified; a list named "-" is left out. With -customer, EXISTING is a saved
// file whose lists are kept and the three lists become its customer lists.
// lookup: classes are the customer ones, 100 (general synonym), 223 (simplified), 196
// (traditional) and 201 (other traditional). The input class says what the words are (default
// 223, simplified); the enabled classes say which answers are wanted (default: 100 and the
// other script, 196 for simplified input and 223 for traditional, so the word itself is not
// echoed as its own form).
// Each word read (one a line) prints one line per answer, "word<TAB>answer<TAB>class", then
// an empty line.
// Exit codes: 0 done, 1 a file did not build, load or write, 2 wrong arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "qvcjk/chinese/chinese_synonym.h"
#include "qvcjk/chinese/chinese_synonym_result.h"
#include "qvstd/d_string.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"

namespace {

void report(uint32_t, const char *text)
{
    qv_diag(QV_DIAG_ERROR, "%s%s", text, text[0] != '\0' && text[strlen(text) - 1] == '\n' ? "" : "\n");
}

int usage()
{
    qv_diag(QV_DIAG_ERROR, "usage: chinese_synonym build OUT SYNONYMS S2T T2S [-customer EXISTING]\n"
                           "       chinese_synonym lookup FILE [-input CLASS] [-enable CLASS,...]\n"
                           "       (CLASS: 100, 223, 196 or 201)\n");
    return 2;
}

// One of the customer classes, or -1.
int32_t customer_class(const char *text, size_t length)
{
    static const char *const kClasses[] = {"100", "223", "196", "201"};
    for (const char *c : kClasses)
        if (length == strlen(c) && strncmp(text, c, length) == 0)
            return atoi(c);
    return -1;
}

// A comma-separated list of customer classes; false on an empty or unknown item.
bool class_list(const char *text, std::vector<int32_t> &classes)
{
    classes.clear();
    for (const char *item = text;;) {
        const char *comma = strchr(item, ',');
        const size_t length = comma != nullptr ? static_cast<size_t>(comma - item) : strlen(item);
        const int32_t c = customer_class(item, length);
        if (c < 0)
            return false;
        classes.push_back(c);
        if (comma == nullptr)
            return true;
        item = comma + 1;
    }
}

const char *list_file(const char *name)
{
    return strcmp(name, "-") == 0 ? nullptr : name;
}

int build(const char *out, const char *existing, const char *synonyms, const char *s2t, const char *t2s)
{
    if (build_chinese_synonym(out, existing, list_file(synonyms), list_file(s2t), list_file(t2s)) != 1) {
        qv_diag(QV_DIAG_ERROR, "chinese_synonym: no synonym file written to %s\n", out);
        return 1;
    }
    return 0;
}

int lookup(const char *path, int32_t input, const std::vector<int32_t> &enabled)
{
    chinese_synonym *synonym = load_chinese_synonym(path);
    if (synonym == nullptr) {
        qv_diag(QV_DIAG_ERROR, "chinese_synonym: %s does not load\n", path);
        return 1;
    }
    chinese_synonym_context *context = init_chinese_synonym_context();
    chinese_synonym_result *result = init_chinese_synonym_result();
    d_string *answer = init_d_string(64);
    int status = context != nullptr && result != nullptr && answer != nullptr ? 0 : 1;
    if (status == 0) {
        set_input_quor_class_chinese_synonym_context(context, input);
        for (int32_t c : enabled)
            enable_quor_class_chinese_synonym_context(context, c);
        FILE *in = fdopen(STDIN_FILENO, "rb");
        FILE *out = qv_diag_stream(QV_DIAG_OUTPUT);
        status = in != nullptr && out != nullptr ? 0 : 1;
        line_reader lines(in);
        while (status == 0 && lines.next()) {
            const uint32_t count = lookup_chinese_synonym(result, lines.text(), synonym, context);
            for (uint32_t n = 0; n < count && status == 0; n++) {
                const int32_t c = get_quor_synonym_chinese_synonym_result(answer, result, n);
                if (c >= 0 && fprintf(out, "%s\t%s\t%d\n", lines.text(), get_buff_d_string(answer), c) < 0)
                    status = 1;
            }
            if (status == 0 && fputc('\n', out) == EOF)
                status = 1;
        }
        // A read error ends the lines as the end of input does; it must not pass for success.
        if (status == 0 && (ferror(in) || fflush(out) != 0))
            status = 1;
        qv_diag_flush();
    }
    free_d_string(answer);
    rm_chinese_synonym_result(result, 0);
    rm_chinese_synonym_context(context, 0);
    rm_chinese_synonym(synonym, synonym->owner);
    return status;
}

}   // namespace

int main(int argc, char **argv)
{
    set_pcatch(report);
    if (argc >= 2 && strcmp(argv[1], "build") == 0) {
        if (argc == 6)
            return build(argv[2], nullptr, argv[3], argv[4], argv[5]);
        if (argc == 8 && strcmp(argv[6], "-customer") == 0)
            return build(argv[2], argv[7], argv[3], argv[4], argv[5]);
        return usage();
    }
    if (argc >= 3 && strcmp(argv[1], "lookup") == 0) {
        int32_t input = 223;
        std::vector<int32_t> enabled;
        for (int i = 3; i < argc; i += 2) {
            if (i + 1 >= argc)
                return usage();
            if (strcmp(argv[i], "-input") == 0) {
                input = customer_class(argv[i + 1], strlen(argv[i + 1]));
                if (input < 0)
                    return usage();
            } else if (strcmp(argv[i], "-enable") != 0 || !class_list(argv[i + 1], enabled)) {
                return usage();
            }
        }
        if (enabled.empty())
            enabled = {100, input == 223 ? 196 : 223};
        return lookup(argv[2], input, enabled);
    }
    return usage();
}
