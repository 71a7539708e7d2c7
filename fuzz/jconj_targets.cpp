// The conjugated-form step over outside text: a forms file read and applied to a fixed word
// list, and a word list expanded with a fixed forms file through the builder's stream writer.
// Every generated line must split back into its five fields, as the dictionary builder reads it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvcjk/japanese/j_conjugate.h"
#include "qvstd/d_string.h"

using qv_fuzz::MemFile;

namespace {

// EUC-JP: 書く, 高い, 勉強, し, する, か, い, く.
const char kSampleForms[] =
    "SURU1\n,stem;BS\n,\xA4\xB7;RY\n,\xA4\xB9\xA4\xEB;SS\n$\n\n"
    "GODAN\nx,\xA4\xAB;MZ\nx,\xA4\xAF;SS\n$\n"
    "AJI\n,stem;GK\n,\xA4\xA4;SS\n$\n"
    "AXDA\n,stem;GK\n$\nNODA\n,stem;GK\n,a;SS\n$\nLAST\n,x;y\n";

const char kSampleWords[] =
    "# comment\n"
    "\xCA\xD9\xB6\xAF, \xCA\xD9\xB6\xAF; NV: pat\n"
    "\xCA\xD9\xB6\xAF, \xCA\xD9\xB6\xAF; VSN: pat\n"
    "\xBD\xF1\xA4\xAF, \xBD\xF1\xA4\xAF; V:GODAN pat\n"
    "\xB9\xE2\xA4\xA4, \xB9\xE2\xA4\xA4; AJ:AJI pat\n"
    "ab, ab; X:AXDA pat\nabcdefg, abcdefg; X:AXDA pat\n\xA4\xCE, \xA4\xCE; X:NODA pat\n"
    "w, w; N: pat\nw, w; N:NONE pat\nbroken line\n";

// Every generated line splits into its fields; a line that does not is a fault.
void check_lines(const char *text, size_t size)
{
    for (size_t at = 0; at < size;) {
        const char *nl = static_cast<const char *>(memchr(text + at, '\n', size - at));
        if (nl == nullptr)
            abort();   // every line ends with a line feed
        const size_t end = static_cast<size_t>(nl - text) + 1;
        jp_form_line line;
        if (split_jp_form_line(&line, text + at, end - at) != 1)
            abort();
        at = end;
    }
}

void conjugate_all(const char *words, size_t size, const jp_cforms *forms)
{
    MemFile in(reinterpret_cast<const uint8_t *>(words), size);
    char *buffer = nullptr;
    size_t length = 0;
    FILE *out = open_memstream(&buffer, &length);
    if (out == nullptr)
        return;
    for (int suru : {0, 1}) {
        rewind(in.get());
        write_jp_conjugated_forms(out, in.get(), forms, suru);
    }
    fclose(out);
    check_lines(buffer, length);
    free(buffer);
}

}  // namespace

// Input: a forms file; what it defines expands the sample word list.
QV_FUZZ_TARGET(jconj_cforms)
{
    qv_fuzz::quiet_errors();
    jp_cforms *forms = parse_jp_cforms(reinterpret_cast<const char *>(data), size);
    if (forms == nullptr)
        return 0;
    for (uint32_t c = 0; c < nb_classes_jp_cforms(forms); c++)
        for (uint32_t f = 0; f < nb_forms_jp_cforms(forms, c); f++)
            if (ending_jp_cforms(forms, c, f) == nullptr || tag_jp_cforms(forms, c, f) == nullptr)
                abort();
    conjugate_all(kSampleWords, sizeof kSampleWords - 1, forms);
    free_jp_cforms(forms);
    return 0;
}

QV_FUZZ_SEEDS(jconj_cforms)
{
    sink.add(std::string(kSampleForms, sizeof kSampleForms - 1));
}

// Input: a word list, expanded with the sample forms file.
QV_FUZZ_TARGET(jconj_words)
{
    qv_fuzz::quiet_errors();
    static jp_cforms *forms = parse_jp_cforms(kSampleForms, sizeof kSampleForms - 1);
    if (forms == nullptr)
        abort();
    conjugate_all(reinterpret_cast<const char *>(data), size, forms);
    return 0;
}

QV_FUZZ_SEEDS(jconj_words)
{
    sink.add(std::string(kSampleWords, sizeof kSampleWords - 1));
}
