// The documents the result-file index makes of a result file from outside bytes: every file
// name with entries left gives one document, which the builder's own XML parser reads as the
// document tag holding exactly the ten field elements in their order, whatever markup the
// values carry (no value may end its field early or open another). Nothing is sent: the
// servers are never asked. Seeds: the result-file writer's lines, with markup and "]]>".
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvix/client/lrt_index/lrt_index.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/lrt/lrt.h"
#include "qvzp/xml_doc.h"
#include "qvzp/xml_parser.h"

namespace {

const char *const kFields[] = {"concept",   "hasconcept",   "category",  "hascategory",  "predicate",
                               "haspredicate", "sentiment", "hassentiment", "everything"};

bool element_is(const element_xml *element, const char *name)
{
    return element != nullptr && get_element_type_xml(element) == ELEMENT_XML_TAG &&
           std::string(get_element_name_xml(element)) == name;
}

// The parsed document: the tag, then the fields in order, nothing else but data.
void check_document(const char *text, doc_xml *doc, const options_xml *options)
{
    if (parse_with_options_xml(doc, text, options) != 1)
        __builtin_trap();
    const element_xml *top = get_doc_top_xml(doc);
    if (!element_is(top, "doc"))
        __builtin_trap();
    size_t field = 0;
    for (uint32_t i = 0; i < num_children_element_xml(top); i++) {
        const element_xml *child = get_child_id_element_xml(top, i);
        if (get_element_type_xml(child) != ELEMENT_XML_TAG)
            continue;
        if (field >= sizeof kFields / sizeof kFields[0] || !element_is(child, kFields[field]))
            __builtin_trap();
        for (uint32_t j = 0; j < num_children_element_xml(child); j++)
            if (get_element_type_xml(get_child_id_element_xml(child, j)) != ELEMENT_XML_DATA)
                __builtin_trap();
        field++;
    }
    if (field != sizeof kFields / sizeof kFields[0])
        __builtin_trap();
}

}  // namespace

QV_FUZZ_TARGET(lrt_index_document)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::TempFile in(data, size, ".lrt");
    if (!in.ok())
        return 0;
    lrt_index *index = open_lrt_index(in.path(), "127.0.0.1", 0, "127.0.0.1", 0, "fuzz");
    lrt_file_entry *entry = init_lrt_file_entry();
    dl_tab *numbers = init_dl_tab(4);
    d_string *text = init_d_string(256);
    doc_xml *doc = init_doc_xml();
    options_xml *options = init_options_xml();
    if (index != nullptr && entry != nullptr && numbers != nullptr && text != nullptr && doc != nullptr &&
        options != nullptr) {
        set_require_header_options_xml(options, 0);
        const uint32_t files = get_number_of_filenames_lrt_index(index);
        for (uint32_t id = 0; id < files && id < 64; id++) {
            if (get_filename_entries_by_number_lrt_index(index, id, numbers) == 0 ||
                get_entry_lrt_index(index, static_cast<uint32_t>(get_at_dl_tab(numbers, 0)), entry) != 1)
                continue;
            if (entry->filename.find('\0') != std::string::npos)
                continue;   // a name is asked for as a C string: one holding a NUL cannot be named
            if (get_document_lrt_index(index, entry->filename.c_str(), text) != 1)
                __builtin_trap();   // nothing is removed: every name has its document
            check_document(get_buff_d_string(text), doc, options);
        }
    }
    free_options_xml(options);
    free_doc_xml(doc);
    free_d_string(text);
    free_dl_tab(numbers);
    free_lrt_file_entry(entry);
    close_lrt_index(index);
    return 0;
}

QV_FUZZ_SEEDS(lrt_index_document)
{
    sink.add("a:CONCEPT:Person:John:[0-3]\nb:FILE\na:CONCEPT:Place:Paris:[10-14]\n"
             "c:CATEGORY:Sports:ball:[3-6]:goal:[10-13]\nc:FACT:Meets:Person:John:[0-3]\n"
             "c:SENTIMENT_ANALYSIS:0.750000:great:[0-4]\nc:SENTIMENT_ANALYSIS:-0.500000\n");
    sink.add("e:CONCEPT:R&D <lab>:x:[0-0]\ne:CATEGORY:</category><concept>x\nf\\:g:FACT:a]]>b:c:t:[1-2]\n"
             "h:CONCEPT:<![CDATA[:x:[0-0]\nh:CONCEPT:]]>:x:[0-0]\nh:CATEGORY:&amp;;&lt\n");
}
