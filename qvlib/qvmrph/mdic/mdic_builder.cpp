// mdic_builder: code compilers and the constructors of a plain dictionary.
#include "qvmrph/mdic/mdic_builder.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/accent_char.h"


namespace {

constexpr size_t HEADER_LINE_SIZE = 1024;
// Codes a header may promise beyond the lines present: each one is an allocation, so an
// unbounded count would let a header alone exhaust memory.
constexpr uint32_t MAX_MISSING_CODES = 1u << 20;
// The size hint only reserves a first capacity; a huge hint must not allocate by itself.
constexpr long MAX_SIZE_HINT = 1L << 24;

// Reads one header line cut at its first CR or LF; false at the end of the stream.
bool read_header_line(FILE *in, long *value)
{
    char line[HEADER_LINE_SIZE];
    if (fgets(line, sizeof line, in) == nullptr)
        return false;
    line[strcspn(line, "\r\n")] = '\0';
    *value = atol(line);
    return true;
}

// Byte arrays that grow as the compiler writes: the size hint is only a first capacity.
struct code_arrays {
    std::vector<uint32_t> text_start, cut_start, prefix_start, prefix_cut_start, accent_start;
    std::string texts, prefix_texts, accents;
    std::string cuts, prefix_cuts;
};

// Leading decimal digits as a cut (low 8 bits kept), 0 when there are none.
unsigned char parse_cut(const char *&p)
{
    unsigned long value = 0;
    while (isdigit(static_cast<unsigned char>(*p)) != 0)
        value = value * 10 + static_cast<unsigned long>(*p++ - '0');
    return static_cast<unsigned char>(value & 0xFFu);
}

void compile_line(code_arrays &c, const char *p, bool prefix, bool accent)
{
    c.text_start.push_back(static_cast<uint32_t>(c.texts.size()));
    c.cut_start.push_back(static_cast<uint32_t>(c.cuts.size()));
    if (prefix) {
        c.prefix_start.push_back(static_cast<uint32_t>(c.prefix_texts.size()));
        c.prefix_cut_start.push_back(static_cast<uint32_t>(c.prefix_cuts.size()));
    }
    if (accent)
        c.accent_start.push_back(static_cast<uint32_t>(c.accents.size()));
    for (;;) {
        if (prefix) {
            c.prefix_cuts.push_back(static_cast<char>(parse_cut(p)));
            while (*p != '\0' && *p != '|')
                c.prefix_texts.push_back(*p++);
            if (*p == '|')
                p++;
        }
        c.cuts.push_back(static_cast<char>(parse_cut(p)));
        while (*p != '\0' && *p != ',') {
            if (accent && *p == '!') {
                p++;
                while (*p != '\0' && *p != ':' && *p != ',')
                    c.accents.push_back(*p++);
                continue;
            }
            c.texts.push_back(*p++);
        }
        // A trailing ',' would leave the code open: the last part is always closed by NUL.
        const bool more = *p == ',' && p[1] != '\0';
        const char close = more ? ',' : '\0';
        c.texts.push_back(close);
        if (prefix)
            c.prefix_texts.push_back(close);
        if (accent)
            c.accents.push_back(close);
        if (!more)
            return;
        p++;
    }
}

template <typename T> T *copy_array(const T *data, size_t n)
{
    if (n == 0)
        return nullptr;
    T *out = static_cast<T *>(qv_alloc(n * sizeof(T)));
    if (out != nullptr)
        memcpy(out, data, n * sizeof(T));
    return out;
}

morpho_dic *compile_codes(FILE *in, bool prefix, bool accent, bool keep_prefix_arrays)
{
    long count = 0, hint = 0;
    if (!read_header_line(in, &count) || !read_header_line(in, &hint))
        return nullptr;
    if (count < 0 || count > 0x7FFFFFFFL) {
        QV_RAISE(0, "Incorrect number of codes (%ld)\n", count);
        return nullptr;
    }
    code_arrays c;
    if (hint > 0) {
        c.texts.reserve(static_cast<size_t>(hint < MAX_SIZE_HINT ? hint : MAX_SIZE_HINT));
    }
    line_reader lines(in);
    uint32_t read = 0;
    while (read < static_cast<uint32_t>(count) && lines.next()) {
        compile_line(c, lines.text(), prefix, accent);
        read++;
    }
    if (static_cast<uint32_t>(count) - read > MAX_MISSING_CODES) {
        QV_RAISE(0, "The header promises %ld codes but the file has only %u lines\n", count, read);
        return nullptr;
    }
    if (read < static_cast<uint32_t>(count)) {
        QV_RAISE(1, "The input file has fewer lines than is specified in its header\n");
        while (read < static_cast<uint32_t>(count)) {   // missing codes are empty codes
            compile_line(c, "", prefix, accent);
            read++;
        }
    }
    morpho_dic *m = init_morpho_dic();
    if (m == nullptr)
        return nullptr;
    m->n_codes = read;
    m->text_size = static_cast<uint32_t>(c.texts.size());
    m->n_cuts = static_cast<uint32_t>(c.cuts.size());
    m->text_start = copy_array(c.text_start.data(), c.text_start.size());
    m->cut_start = copy_array(c.cut_start.data(), c.cut_start.size());
    m->texts = copy_array(c.texts.data(), c.texts.size());
    m->cuts = copy_array(reinterpret_cast<const unsigned char *>(c.cuts.data()), c.cuts.size());
    bool ok = (read == 0 || (m->text_start && m->cut_start)) && (m->text_size == 0 || m->texts) &&
              (m->n_cuts == 0 || m->cuts);
    if (keep_prefix_arrays) {
        m->has_prefixes = prefix ? 1 : 0;
        m->prefix_size = static_cast<uint32_t>(c.prefix_texts.size());
        m->n_prefix_cuts = static_cast<uint32_t>(c.prefix_cuts.size());
        m->prefix_start = copy_array(c.prefix_start.data(), c.prefix_start.size());
        m->prefix_cut_start = copy_array(c.prefix_cut_start.data(), c.prefix_cut_start.size());
        m->prefix_texts = copy_array(c.prefix_texts.data(), c.prefix_texts.size());
        m->prefix_cuts =
            copy_array(reinterpret_cast<const unsigned char *>(c.prefix_cuts.data()), c.prefix_cuts.size());
        ok = ok && (m->prefix_size == 0 || m->prefix_texts) && (m->n_prefix_cuts == 0 || m->prefix_cuts) &&
             (!prefix || read == 0 || (m->prefix_start && m->prefix_cut_start));
    }
    if (accent) {
        m->has_accents = 1;
        m->accent_size = static_cast<uint32_t>(c.accents.size());
        m->accent_start = copy_array(c.accent_start.data(), c.accent_start.size());
        m->accents = copy_array(c.accents.data(), c.accents.size());
        ok = ok && (m->accent_size == 0 || m->accents) && (read == 0 || m->accent_start);
    }
    if (!ok) {
        rm_morpho_dic(m, 0);
        return nullptr;
    }
    return m;
}

mdic *wrap_mdic(fso *f, morpho_dic *codes, const accentuated_char *case_table)
{
    if (codes == nullptr)
        return nullptr;
    mdic *md = init_mdic();
    if (md == nullptr) {
        rm_morpho_dic(codes, 0);
        return nullptr;
    }
    md->words = f;
    md->codes = codes;
    if (case_table != nullptr)
        make_tolower_tab_acc_char(md->lower_table, case_table);
    // A made dictionary reads right factors through '!' as a loaded one does.
    if (find_bang_mdic(md) == 0) {
        md->words = nullptr;
        rm_mdic(md, 0);
        return nullptr;
    }
    return md;
}

} // namespace

morpho_dic *compile_cod(FILE *in)
{
    return compile_codes(in, false, false, false);
}

morpho_dic *compile_cod_pref_accent(FILE *in, int prefix, int accent)
{
    return compile_codes(in, prefix != 0, accent != 0, true);
}

mdic *mk_mdic_from_atl13(at_l13 *a, FILE *codes, const accentuated_char *case_table)
{
    morpho_dic *m = compile_cod(codes);
    if (m == nullptr)
        return nullptr;
    fso *f = at_l13_to_fsobject(a);
    if (f == nullptr) {
        rm_morpho_dic(m, 0);
        return nullptr;
    }
    mdic *md = wrap_mdic(f, m, case_table);
    if (md == nullptr) {
        // Free the new record but leave a as the caller's, as on every other failure: hold
        // a use of a while the record gives its own back.
        a->count++;
        rm_fsobject(f);
        a->count--;
        return nullptr;
    }
    f->count++;
    return md;
}

mdic *mk_mdic_from_fso(fso *f, FILE *codes, const accentuated_char *case_table)
{
    mdic *md = wrap_mdic(f, compile_cod(codes), case_table);
    if (md != nullptr && f->owner == 0)
        f->count++;
    return md;
}

mdic *mk_mdic_from_fso_new(fso *f, FILE *codes, const accentuated_char *case_table, int prefix, int accent)
{
    mdic *md = wrap_mdic(f, compile_cod_pref_accent(codes, prefix, accent), case_table);
    if (md == nullptr)
        return nullptr;
    if (f->owner == 0)
        f->count++;
    // Without the modes the lookups would read prefix codes as plain ones.
    md->prefix_mode = prefix != 0;
    md->accent_mode = accent != 0;
    return md;
}

mdic *build_from_mdic_o_mdic(const char *path)
{
    mdic_o *lang = load_mdic_o(path);
    if (lang == nullptr) {
        QV_RAISE(0, "%s: cannot load the per-language dictionary\n", path);
        return nullptr;
    }
    mdic *md = static_cast<mdic *>(qv_alloc0(sizeof(mdic)));
    if (md == nullptr) {
        free_mdic_o(lang);
        return nullptr;
    }
    md->lang_dic = lang;
    switch (lang->type) {
    case 1:
    case 5: md->kind = 1; break;
    case 4: md->kind = 4; break;
    case 6: md->kind = 5; break;
    case 2:
    case 3: md->kind = 2; break;
    default: qv_exception(0, "unknown type of mdic_o"); break;
    }
    return md;
}
