// The filter shell: record, dispatch to the kind's slots, the file header, and reading a
// kind from its tag through the one registry: the kinds built here, and the others their
// library adds at start-up.
#include "qvix/client/vqa/vqa_filter.h"

#include <cstring>

#include "qvix/client/vqa/vqa_plugin_filter.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/kind_registry.h"
#include "qvstd/pup_exception.h"

namespace {

using vqa_filter_relocator = void (*)();

constinit kind_registry<vqa_filter_reader, vqa_filter_relocator> registered_kinds({
    .unknown = "Unknown answer filter kind.",
    .duplicate = "Answer filter kind %u is already registered.",
    .full = "Too many answer filter kinds.",
});

struct built_in_kind {
    uint32_t tag;
    const char *name;
    vqa_filter_reader reader;
};

constexpr built_in_kind built_in_kinds[] = {
    {T_GENERIC_VQA_FILTER, "T_GENERIC_VQA_FILTER", _read_generic_vqa_filter},
    {T_UNION_VQA_FILTER, "T_UNION_VQA_FILTER", _read_union_vqa_filter},
    {T_CMDLINE_PLUGIN_VQA_FILTER, "T_CMDLINE_PLUGIN_VQA_FILTER", _read_cmdline_plugin_vqa_filter},
    {T_REGEX_VQA_FILTER, "T_REGEX_VQA_FILTER", _read_regex_vqa_filter},
    {T_TCALC_VQA_FILTER, "T_TCALC_VQA_FILTER", _read_tcalc_vqa_filter},
    {T_INVERSE_VQA_FILTER, "T_INVERSE_VQA_FILTER", _read_inverse_vqa_filter},
    {T_INTERSECTION_VQA_FILTER, "T_INTERSECTION_VQA_FILTER", _read_intersection_vqa_filter},
};

// The kinds built here join the one registry on its first use, before any other library's,
// so a second reader for one of their tags is refused as a duplicate rather than shadowed.
// Static initialisation is thread-safe, so a first read from several threads is too.
decltype(registered_kinds) &kinds()
{
    static const bool seeded = [] {
        for (const built_in_kind &kind : built_in_kinds)
            registered_kinds.add({kind.tag, kind.name, kind.reader, nullptr});
        return true;
    }();
    (void)seeded;
    return registered_kinds;
}

vqa_filter_reader reader_of(uint32_t tag)
{
    const auto *row = kinds().find(tag);
    return row != nullptr ? row->reader : nullptr;
}

thread_local uint32_t reading_depth = 0;

}  // namespace

vqa_filter *_init_vqa_filter(uint32_t type, uint32_t version)
{
    auto *filter = static_cast<vqa_filter *>(qv_alloc0(sizeof(vqa_filter)));
    if (filter == nullptr)
        return nullptr;
    filter->type = type;
    filter->version = version;
    return filter;
}

void free_vqa_filter(vqa_filter *filter)
{
    if (filter == nullptr)
        return;
    if (filter->free != nullptr)
        filter->free(filter);
    qv_free(filter);
}

void *create_engine_vqa_filter(const vqa_filter *filter)
{
    if (filter == nullptr || filter->create_engine == nullptr)
        return nullptr;
    return filter->create_engine(filter);
}

void free_engine_vqa_filter(const vqa_filter *filter, void *engine)
{
    if (filter == nullptr || engine == nullptr || filter->free_engine == nullptr)
        return;
    filter->free_engine(filter, engine);
}

int should_accept_vqa_filter(const vqa_filter *filter, const char *text, int32_t length, void *engine)
{
    if (filter == nullptr || text == nullptr || filter->should_accept == nullptr)
        return 0;
    if (length == -1) {
        const size_t n = strlen(text);
        if (n > INT32_MAX)
            return 0;
        length = static_cast<int32_t>(n);
    }
    if (length < 2)
        return 0;
    return filter->should_accept(filter, text, length, engine) != 0 ? 1 : 0;
}

int write_vqa_filter(const vqa_filter *filter, FILE *file)
{
    if (QV_FAILED(filter != nullptr) || QV_FAILED(file != nullptr))
        return 0;
    if (write_file_type(file, static_cast<int32_t>(filter->version), static_cast<int32_t>(filter->type)) == 0)
        return 0;
    return filter->write != nullptr ? filter->write(filter, file) : 1;
}

vqa_filter *read_vqa_filter(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t version = 0;
    int32_t type = 0;
    if (qv_try_read_int32_t(file, &version) == 0 || qv_try_read_int32_t(file, &type) == 0)
        return nullptr;
    vqa_filter_reader reader = reader_of(static_cast<uint32_t>(type));
    if (reader == nullptr)
        return nullptr;
    // Children are read through here: a forged file nesting without end must not exhaust the stack.
    if (reading_depth >= VQA_FILTER_MAX_NESTING) {
        QV_RAISE(QV_ERR_ERROR, "Answer filter nested too deeply.");
        return nullptr;
    }
    reading_depth++;
    vqa_filter *filter = reader(file, static_cast<uint32_t>(version));
    reading_depth--;
    return filter;
}

vqa_filter *load_vqa_filter(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    vqa_filter *filter = read_vqa_filter(file);
    fclose(file);
    return filter;
}

int save_vqa_filter(const vqa_filter *filter, const char *path)
{
    if (QV_FAILED(filter != nullptr) || QV_FAILED(path != nullptr))
        return 0;
    FILE *file = fopen(path, "wb");
    if (file == nullptr)
        return 0;
    int ok = write_vqa_filter(filter, file);
    if (fclose(file) != 0)
        ok = 0;
    return ok;
}

int register_vqa_filter_kind(uint32_t tag, const char *name, vqa_filter_reader reader)
{
    return kinds().add({tag, name, reader, nullptr});
}
