// The fields file of a collection configuration, seeded by its documented lines. Whatever
// loads must answer its accessors, write itself back as lines that load to the same numbers
// of types and fields, and carry its std types through the state-file image.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvix/build/coll_context.h"
#include "qvstd/d_string.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

// Two round trips follow the accessor calls, one through the text form and one through the
// state-file form. context must outlive both, since each copy is compared with it.
QV_FUZZ_TARGET(coll_fields)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    coll_context *context = read_config_coll_context(in.get(), "fuzz");
    if (context == nullptr)
        return 0;
    d_string *out = init_d_string(16);
    const int32_t types = get_nb_index_field_coll_context(context);
    // The bound is deliberately one past the end: with 2 types, t runs 0, 1, 2, so an accessor
    // must also answer an index that names nothing. The field loops below do the same.
    for (int32_t t = 0; t <= types; t++) {
        (void)is_wildcard_field_coll_context(context, t);
        for (int32_t j = 0; j <= get_nb_std_fields_in_type_coll_context(context, t); j++) {
            (void)get_std_field_in_type_coll_context(out, context, t, j);
            (void)get_default_text_for_type_coll_context(out, context, t, j);
        }
    }
    for (int32_t i = 0; i <= get_nb_bln_fields_coll_context(context); i++)
        (void)get_default_text_for_bln_field_coll_context(out, context, i);
    for (int32_t i = 0; i <= get_nb_info_field_coll_context(context); i++)
        (void)get_default_text_for_info_field_coll_context(out, context, i);
    free_d_string(out);

    const std::string lines = bytes_written([&](FILE *f) { return display_coll_context(f, context, 0) == 1; });
    // lines is a named string because the reader works over its bytes; it must not be changed or
    // go away while lines_in is in use.
    MemFile lines_in(reinterpret_cast<const uint8_t *>(lines.data()), lines.size());
    coll_context *again = read_config_coll_context(lines_in.get(), "again");
    // Only the numbers of types and fields are compared, so a change in a name or default text
    // would pass here. A null result means the program's own output did not load, which is a
    // failure.
    if (again == nullptr || get_nb_index_field_coll_context(again) != types ||
        get_nb_bln_fields_coll_context(again) != get_nb_bln_fields_coll_context(context) ||
        get_nb_info_field_coll_context(again) != get_nb_info_field_coll_context(context))
        abort();
    rm_coll_context(again, 0);

    const std::string image = bytes_written([&](FILE *f) { return write_coll_context(f, context) == 1; });
    MemFile image_in(reinterpret_cast<const uint8_t *>(image.data()), image.size());
    coll_context *back = read_coll_context(image_in.get());
    // The state-file form is held to the type count and the number of int fields; the bol and info
    // counts are not compared.
    if (back == nullptr || get_nb_index_field_coll_context(back) != types ||
        back->int_fields.size() != context->int_fields.size())
        abort();
    rm_coll_context(back, 0);
    rm_coll_context(context, 0);
    return 0;
}

QV_FUZZ_SEEDS(coll_fields)
{
    // One line of each kind, with both ',' and ';' between fields and defaults in first, middle
    // and last position.
    sink.add("std:title:title;DEFAULT=\"untitled\",headline\nstd:body:body,text;abstract\ntqx:line:l1;l2,l3\n"
             "wildcard:body\nbol:lang;DEFAULT=\"en\"\nbol:site\ninfo:summary;DEFAULT=\"none\"\ninfo:author\n"
             "int:year;descending\nurl:link\nauthtype:acl_kind\nauth:acl\ndate:published\ntodate:expires\n");
    // The same type declared twice, first with an empty field list, then made wildcard twice.
    sink.add("std:body:\nstd:body\nwildcard:body\n");
    // The wildcard line comes before the type it names, and the default's quote is still open when
    // the line ends in CR LF.
    sink.add("wildcard:t\nstd:t:a;DEFAULT=\"open\r\n");
    // The last line has no newline.
    sink.add("tqx:lines:a;b,c");
    // An empty field between two commas, a trailing comma, an empty bol name and an empty default.
    sink.add("std:t:a;b,,c;DEFAULT=\"x\",\nbol:\ninfo:i;DEFAULT=\"\"\n");
    sink.add("");
}

// The configuration's memory image, mapped as a builder maps it: whatever relocates must
// answer its accessors and write itself as an image again.
QV_FUZZ_TARGET(coll_context_image)
{
    qv_fuzz::quiet_errors();
    return qv_fuzz::read_mapped_image(data, size, 1, [](unsigned, void *map, const image_extent *extent) {
        coll_context *context = offset_pointers_coll_context(static_cast<const coll_context_image *>(map), extent);
        // A refused image is a normal end; the checks below hold only for one that was relocated.
        if (context == nullptr)
            return;
        const int32_t types = get_nb_index_field_coll_context(context);
        for (int32_t t = 0; t <= types; t++)
            (void)get_index_field_coll_context(context, t);
        // An image that was accepted must be writable again, so getting no bytes back is a
        // failure.
        if (bytes_written([&](FILE *f) { return serialize_to_file_coll_context(f, context) > 0; }).empty())
            abort();
        rm_coll_context(context, 0);
    });
}

QV_FUZZ_SEEDS(coll_context_image)
{
    const std::string lines = "std:title:title\nstd:body:body,text\nbol:lang\nint:year\n";
    MemFile in(reinterpret_cast<const uint8_t *>(lines.data()), lines.size());
    coll_context *context = read_config_coll_context(in.get(), "seed");
    if (context == nullptr)
        return;
    sink.add(qv_fuzz::selected(0, bytes_written([&](FILE *f) { return serialize_to_file_coll_context(f, context) > 0; })));
    rm_coll_context(context, 0);
    // A context with no fields set gives the smallest image, beside the populated one above.
    coll_context *empty = init_coll_context();
    sink.add(qv_fuzz::selected(0, bytes_written([&](FILE *f) { return serialize_to_file_coll_context(f, empty) > 0; })));
    rm_coll_context(empty, 0);
}
