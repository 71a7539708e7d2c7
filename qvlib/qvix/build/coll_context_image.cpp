// Collection configuration as a memory image: the scalar members and the std type names,
// for the places that carry a configuration inside a larger image. The configuration keeps
// its lists in C++ containers, so the image is laid from a plain record filled here and
// read back into a new configuration.
#include <memory>
#include <new>
#include <string>

#include "qvix/build/coll_context.h"
#include "qvstd/d_strings.h"
#include "qvstd/mem_image.h"

namespace {

constexpr const image_nested_ops &kStringsOps =
    nested_image_ops<d_strings, mem_d_strings, serialize_d_strings, serialize_to_file_d_strings,
                     offset_pointers_d_strings_with_plmr>;
const image_field<coll_context_image> kImageFields[] = {
    image_nested<coll_context_image>(offsetof(coll_context_image, std_type_names), kStringsOps),
};

int32_t count_of(size_t n)
{
    return static_cast<int32_t>(n);
}

struct StringsFree {
    void operator()(d_strings *v) const { rm_d_strings(v, 0); }
};

// The record an image is laid from, with the names as a string vector it owns.
struct ImageSource {
    coll_context_image record{};
    std::unique_ptr<d_strings, StringsFree> names;
};

bool make_source(const coll_context *context, ImageSource *source)
{
    coll_context_image &r = source->record;
    r.use_count = context->use_count;
    r.owner = context->owner;
    r.port = context->port;
    r.connect_timeout = context->connect_timeout;
    r.reconnect_timeout = context->reconnect_timeout;
    r.to_date = context->to_date;
    r.parser_count = context->parser_count;
    r.preprocessor_count = context->preprocessor_count;
    r.plugin_assignment_count = context->plugin_assignment_count;
    r.directory_count = count_of(context->directories.size());
    r.extension_count = count_of(context->extensions.size());
    r.plugin_count = count_of(context->plugins.size());
    r.info_count = count_of(context->info_fields.size());
    r.int_count = count_of(context->int_fields.size());
    r.std_type_count = count_of(context->std_types.size());
    r.wildcard_type_count = context->wildcard_type_count;
    r.boolean_count = count_of(context->boolean_fields.size());
    r.max_info_size = context->max_info_size;
    r.schemaless = context->schemaless;
    source->names.reset(init_d_strings(100));
    if (source->names == nullptr)
        return false;
    for (const coll_std_type &type : context->std_types)
        if (!d_strings_add_str_with_length(source->names.get(), type.name.data(),
                                           static_cast<uint32_t>(type.name.size())))
            return false;
    r.std_type_names = source->names.get();
    return true;
}

// Places are set by the field walk; everything else comes from the source record.
void fill_record(coll_context_image *record, const coll_context_image *source)
{
    *record = *source;
    record->std_type_names = nullptr;
}

}  // namespace

uint64_t mem_coll_context(const coll_context *context)
{
    ImageSource source;
    if (context == nullptr || !make_source(context, &source))
        return 0;
    return mem_image_fields(&source.record, kImageFields);
}

uint64_t serialize_coll_context(void *block, const coll_context *context)
{
    ImageSource source;
    if (block == nullptr || context == nullptr || !make_source(context, &source))
        return 0;
    return serialize_image_fields(block, &source.record, kImageFields, {fill_record});
}

uint64_t serialize_to_file_coll_context(FILE *file, const coll_context *context)
{
    ImageSource source;
    if (file == nullptr || context == nullptr || !make_source(context, &source))
        return 0;
    const long start = ftell(file);
    if (start < 0 || start % 8 != 0)
        return 0;
    return serialize_to_file_image_fields(file, &source.record, kImageFields, {fill_record});
}

coll_context *offset_pointers_coll_context_with_plmr(const coll_context_image *image, const image_extent *extent,
                                                     plmr *region)
{
    if (image == nullptr || extent == nullptr)
        return nullptr;
    coll_context_image copy{};
    if (!relocate_image_record(extent, image, &copy, region, kImageFields)) {
        if (region == nullptr)
            free_offset_pointers_d_strings(copy.std_type_names);
        return nullptr;
    }
    d_strings *names = copy.std_type_names;
    // Without the names vector, or with a count that disagrees with it, the record was not
    // written by serialize_: the type numbers would not name the types.
    const bool consistent =
        names != nullptr && copy.std_type_count >= 0 &&
        static_cast<uint32_t>(copy.std_type_count) == get_nb_strings_d_strings(names);
    coll_context *context = consistent ? init_coll_context() : nullptr;
    if (!consistent)
        image_corrupt(extent);
    if (context != nullptr) {
        // The new configuration has one holder, the caller, whatever the image's count.
        context->port = copy.port;
        context->connect_timeout = copy.connect_timeout;
        context->reconnect_timeout = copy.reconnect_timeout;
        context->to_date = copy.to_date;
        context->parser_count = copy.parser_count;
        context->preprocessor_count = copy.preprocessor_count;
        context->plugin_assignment_count = copy.plugin_assignment_count;
        context->wildcard_type_count = copy.wildcard_type_count;
        context->max_info_size = copy.max_info_size;
        context->schemaless = copy.schemaless;
        try {
            context->std_types.resize(static_cast<size_t>(copy.std_type_count));
            for (int32_t t = 0; t < copy.std_type_count; t++) {
                context->std_types[t].name = get_at_d_strings(nullptr, names, static_cast<uint32_t>(t));
                context->type_names.insert(context->std_types[t].name);
            }
        } catch (const std::bad_alloc &) {
            rm_coll_context(context, 0);
            context = nullptr;
        }
    }
    if (region == nullptr)
        free_offset_pointers_d_strings(names);
    return context;
}

coll_context *offset_pointers_coll_context(const coll_context_image *image, const image_extent *extent)
{
    return offset_pointers_coll_context_with_plmr(image, extent, nullptr);
}
