// The workbench corpus: its folder, Corpus.xml written and read, the document definition,
// and the model's corpus operations.
#include "qvkowa/workbench/wb_corpus.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <new>

#include "qvkowa/workbench/wb_corpus_files.h"
#include "qvkowa/workbench/wb_names.h"
#include "qvkowa/workbench/wb_project.h"
#include "qvkowa/workbench/wb_reference.h"
#include "qvkowa/workbench/wb_requests.h"
#include "qvstd/file_stat.h"
#include "qvstd/pup_exception.h"
#include "qvstd/staged_file.h"

namespace {

constexpr uint32_t kCorpusDirMode = 0700;

std::string corpus_xml_path(const lo_corpus *corpus)
{
    std::string path;
    get_dir_lo_corpus(&path, corpus);
    return path + "/Corpus.xml";
}

// Text inside a CDATA section. A "]]>" in it is split over two sections and a CR is
// written as a character reference between two (a parser would read a bare one as a line
// end), so the file stays well-formed and reads back to the same text.
void append_cdata(std::string *out, const char *open, const std::string &text, const char *close)
{
    *out += open;
    *out += "<![CDATA[";
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\r') {
            *out += "]]>&#13;<![CDATA[";
        } else if (text.compare(i, 3, "]]>") == 0) {
            *out += "]]]]><![CDATA[>";
            i += 2;
        } else {
            *out += text[i];
        }
    }
    *out += "]]>";
    *out += close;
}

// Corpus.xml, byte for byte.
std::string corpus_xml_text(const lo_corpus *corpus)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Corpus version=\"1.0\">\n";
    append_cdata(&xml, "<DOC_DIR>", corpus->document_dir, "</DOC_DIR>\n");
    append_cdata(&xml, "<DOC_TYPE>", corpus->document_type, "</DOC_TYPE>\n");
    for (const lo_ref *ref : corpus->refs)
        if (!is_deleted_lo_ref(ref))
            append_cdata(&xml, "<Ref>\n<ID>", ref->name, "</ID>\n</Ref>\n");
    xml += "</Corpus>\n";
    return xml;
}

// The first text Corpus.xml could not carry, named for a message; null when all can be saved.
const char *unsavable_text(const lo_corpus *corpus)
{
    if (!is_xml_text_lo(corpus->document_dir.data(), corpus->document_dir.size()))
        return "the document folder";
    if (!is_xml_text_lo(corpus->document_type.data(), corpus->document_type.size()))
        return "the document type";
    for (const lo_ref *ref : corpus->refs)
        if (!is_deleted_lo_ref(ref) && !is_xml_text_lo(ref->name.data(), ref->name.size()))
            return "a ref name";
    return nullptr;
}

// ---------------------------------------------------------------- reading Corpus.xml

// The text of an element is all character data since its start tag (libxml2 may deliver
// it in several events, and a split CDATA section always comes in two).
struct corpus_reader {
    lo_corpus *corpus;
    std::string text;
};

void add_listed_reference(lo_corpus *corpus, const std::string &name)
{
    // A name that could not have come from a request would reach outside the folder.
    if (name_fault_lo(name.c_str()) != nullptr || find_reference_lo_corpus(corpus, name.c_str()) != nullptr)
        return;
    std::string dir, def;
    get_dir_lo_corpus(&dir, corpus);
    if (!read_whole_file_lo(&def, (dir + "/" + name + ".lrt").c_str()))
        return;   // a listed reference without a readable file is left out
    lo_ref *ref = init_lo_ref();
    if (ref == nullptr)
        return;
    ref->name = name;
    ref->def = std::move(def);
    corpus->index.emplace(name, static_cast<uint32_t>(corpus->refs.size()));
    corpus->refs.push_back(ref);
}

void on_start(void *context, const xmlChar *, const xmlChar *, const xmlChar *, int, const xmlChar **, int, int,
              const xmlChar **)
{
    static_cast<corpus_reader *>(context)->text.clear();
}

void on_end(void *context, const xmlChar *local_name, const xmlChar *, const xmlChar *)
{
    corpus_reader *reader = static_cast<corpus_reader *>(context);
    const char *name = reinterpret_cast<const char *>(local_name);
    if (strcmp(name, "DOC_DIR") == 0)
        reader->corpus->document_dir = reader->text;
    else if (strcmp(name, "DOC_TYPE") == 0)
        reader->corpus->document_type = reader->text;
    else if (strcmp(name, "ID") == 0)
        add_listed_reference(reader->corpus, reader->text);
    reader->text.clear();
}

void on_text(void *context, const xmlChar *text, int length)
{
    static_cast<corpus_reader *>(context)->text.append(reinterpret_cast<const char *>(text), length);
}

void on_error(void *, xmlErrorPtr) {}   // a bad file is reported by the result, never printed

// 1 when the text parsed as a well-formed document.
int read_corpus_xml(lo_corpus *corpus, const std::string &xml)
{
    xmlSAXHandler sax;
    memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = on_start;
    sax.endElementNs = on_end;
    sax.characters = on_text;
    sax.cdataBlock = on_text;
    sax.serror = on_error;
    corpus_reader reader{corpus, {}};
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&sax, &reader, nullptr, 0, nullptr);
    if (context == nullptr)
        return 0;
    // No network, no external subset, no entity substitution: nothing outside the file is read.
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    int ok = 1;
    // Fed in chunks: libxml2 takes a chunk length as an int.
    constexpr size_t kChunk = 1 << 20;
    for (size_t at = 0; ok && at < xml.size(); at += kChunk) {
        const size_t n = std::min(kChunk, xml.size() - at);
        ok = xmlParseChunk(context, xml.data() + at, static_cast<int>(n), 0) == 0;
    }
    if (ok)
        ok = xmlParseChunk(context, nullptr, 0, 1) == 0;
    ok = ok && context->wellFormed;
    if (context->myDoc != nullptr)
        xmlFreeDoc(context->myDoc);
    xmlFreeParserCtxt(context);
    return ok ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

lo_corpus *init_lo_corpus() { return new (std::nothrow) lo_corpus(); }

void free_lo_corpus(lo_corpus *corpus)
{
    if (corpus == nullptr)
        return;
    clear_lo_corpus(corpus);
    delete corpus;
}

void clear_lo_corpus(lo_corpus *corpus)
{
    if (corpus == nullptr)
        return;
    for (lo_ref *ref : corpus->refs)
        free_lo_ref(ref);
    corpus->refs.clear();
    corpus->index.clear();
    corpus->name.clear();
    corpus->parent.clear();
    corpus->document_dir.clear();
    corpus->document_type.clear();
}

void get_dir_lo_corpus(std::string *out, const lo_corpus *corpus)
{
    out->clear();
    if (corpus != nullptr)
        *out = corpus->parent + corpus->name;
}

// ---------------------------------------------------------------- folder and Corpus.xml

int new_corpus_lo_corpus(lo_corpus *corpus, const char *name, const char *parent, lo_error *errors)
{
    if (corpus == nullptr)
        return 0;
    clear_lo_corpus(corpus);
    if (!check_name_lo(name, "corpus", errors))
        return 0;
    corpus->name = name;
    corpus->parent = parent != nullptr ? parent : "";
    std::string dir;
    get_dir_lo_corpus(&dir, corpus);
    qv_mkdir2(dir.c_str(), kCorpusDirMode, 1);
    return qv_dir_exists(dir.c_str()) ? 1 : 0;
}

int open_corpus_lo_corpus(lo_response *response, lo_corpus *corpus, const char *name, const char *parent)
{
    if (corpus == nullptr)
        return 0;
    clear_lo_corpus(corpus);
    if (!check_name_lo(name, "corpus", get_error_lo_response(response)))
        return 0;
    corpus->name = name;
    corpus->parent = parent != nullptr ? parent : "";
    std::string xml;
    int ok = read_whole_file_lo(&xml, corpus_xml_path(corpus).c_str());
    if (ok)
        ok = read_corpus_xml(corpus, xml);
    std::string list;
    for (const lo_ref *ref : corpus->refs)
        if (!is_deleted_lo_ref(ref))
            list += ref->name + "\n";
    if (response != nullptr && !set_attribute_lo_response(response, "REFERENCE_LIST", list.c_str()))
        ok = 0;
    return ok;
}

int save_corpus_lo_corpus(lo_corpus *corpus)
{
    // Written, such a file would never open again and its references would be lost.
    if (corpus == nullptr || unsavable_text(corpus) != nullptr)
        return 0;
    qv_staged_file out;
    if (!out.open(corpus_xml_path(corpus).c_str(), qv_staged_file::node::replace)) {
        QV_RAISE(QV_ERR_ERROR, "can't open Corpus.xml");
        return 0;
    }
    const std::string xml = corpus_xml_text(corpus);
    if (fwrite(xml.data(), 1, xml.size(), out.stream()) != xml.size()) {
        out.discard();
        return 0;
    }
    return out.place() ? 1 : 0;
}

void set_def_lo_corpus(lo_corpus *corpus, const char *document_dir, const char *document_type)
{
    if (corpus == nullptr)
        return;
    corpus->document_dir = document_dir != nullptr ? document_dir : "";
    corpus->document_type = document_type != nullptr ? document_type : "";
}

int get_def_lo_corpus(lo_response *response, const lo_corpus *corpus)
{
    if (response == nullptr || corpus == nullptr)
        return 0;
    return set_attribute_lo_response(response, "CORPUS_DOCUMENT_FOLDER", corpus->document_dir.c_str()) &&
                   set_attribute_lo_response(response, "CORPUS_DOCUMENT_TYPE", corpus->document_type.c_str())
               ? 1
               : 0;
}

const char *get_document_dir_lo_corpus(const lo_corpus *corpus)
{
    return corpus != nullptr ? corpus->document_dir.c_str() : "";
}

const char *get_document_type_lo_corpus(const lo_corpus *corpus)
{
    return corpus != nullptr ? corpus->document_type.c_str() : "";
}

// ---------------------------------------------------------------- through the model

int new_corpus_lo_model(lo_model *model, const char *name, const char *parent, lo_error *errors)
{
    if (model == nullptr)
        return 0;
    if (new_corpus_lo_corpus(model->corpus, name, parent, errors))
        return 1;
    add_lo_error(errors, "can't create corpus folders");
    return 0;
}

int open_corpus_lo_model(lo_response *response, lo_model *model, const char *name, const char *parent)
{
    if (model == nullptr)
        return 0;
    if (open_corpus_lo_corpus(response, model->corpus, name, parent))
        return 1;
    add_lo_error(get_error_lo_response(response), "can't open corpus folders");
    return 0;
}

int save_corpus_lo_model(lo_model *model, lo_error *errors)
{
    if (model == nullptr)
        return 0;
    if (save_corpus_lo_corpus(model->corpus))
        return 1;
    if (const char *what = model->corpus != nullptr ? unsavable_text(model->corpus) : nullptr)
        add_lo_error(errors, "Corpus.xml can't hold %s: it is not UTF-8 text of XML characters", what);
    add_lo_error(errors, "can't save corpus");
    return 0;
}

void set_corpus_def_lo_model(lo_model *model, const char *document_dir, const char *document_type)
{
    if (model != nullptr)
        set_def_lo_corpus(model->corpus, document_dir, document_type);
}

int get_corpus_def_lo_model(lo_response *response, lo_model *model)
{
    return model != nullptr ? get_def_lo_corpus(response, model->corpus) : 0;
}
