// Document text loading over a file of outside bytes. The first byte picks the file name's
// extension (and so the converter); the rest is the file. The PDF converter program is not
// run here: its output is outside text the loader copies as it is.
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/p_engine.h"
#include "qvltk/nxml.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/html_text.h"
#include "qvtcat/doc_text/doc_text.h"

namespace {

const char *const kSuffixes[] = {".txt", ".htm", ".xml", ".pdf", ".rtf", ".doc", ".sgm", "/"};
constexpr size_t kNbSuffixes = sizeof kSuffixes / sizeof kSuffixes[0];

std::string seed(size_t suffix, const std::string &content)
{
    return std::string(1, static_cast<char>(suffix)) + content;
}

}  // namespace

QV_FUZZ_TARGET(doc_text)
{
    qv_fuzz::quiet_errors();
    if (size == 0)
        return 0;
    const char *suffix = kSuffixes[data[0] % kNbSuffixes];
    // A name ending in "/" cannot be a file: the name's last extension is kept "htm" instead.
    qv_fuzz::TempFile file(data + 1, size - 1, suffix[0] == '/' ? ".HTML" : suffix);
    if (!file.ok())
        return 0;
    d_string *out = init_d_string(16);
    d_string *raw = init_d_string(16);
    unsigned char *table = create_control_char();
    p_engine *pool = init_p_engine();
    nxml_doc *xml = init_nxml_doc();
    nxml_engine *engine = init_nxml_engine();
    const int result = get_file_text_and_convert(out, file.path(), xml, engine, table, pool, nullptr, 0, raw);
    // Whatever was read comes back whole in raw, two NUL bytes after it.
    if (result != 0 && (raw->length != size - 1 || raw->buff[raw->length] != '\0' || raw->buff[raw->length + 1] != '\0'))
        __builtin_trap();
    // The raw forms hand back exactly the file's bytes.
    if ((result == 2 || result == 3) && std::string(out->buff, out->length) != std::string(raw->buff, raw->length))
        __builtin_trap();
    rm_nxml_engine(engine, 0);
    rm_nxml_doc(xml, 0);
    rm_p_engine(pool, 0);
    qv_free(table);
    free_d_string(raw);
    free_d_string(out);
    return 0;
}

QV_FUZZ_SEEDS(doc_text)
{
    sink.add(seed(0, "plain text\nwith two lines\n"));
    sink.add(seed(1, "<html><head><meta name=\"keywords\" content=\"a, b\"><script>x<y</script></head>"
                     "<body><p class=x>one<br>two &amp; &eacute; &#x42;<!-- c --></p></body></html>"));
    sink.add(seed(7, "<TD>x</TD><code>y"));
    sink.add(seed(2, "<?xml version=\"1.0\"?><doc a=\"1\"><t>alpha</t><![CDATA[beta]]></doc>"));
    sink.add(seed(2, "<doc><a>alpha</b></doc>"));
    sink.add(seed(3, "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n%%EOF\n"));
    sink.add(seed(4, "{\\rtf1\\ansi {\\b Hello} world\\par}"));
    sink.add(seed(5, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0')));
    sink.add(seed(6, "<doc>sgml kept as text</doc>"));
}
