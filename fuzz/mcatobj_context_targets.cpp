// The XML field weight file of the categoriser options read from outside bytes. Whatever the
// file holds, the reader gives 1 or 0 and leaves names and weights that agree; a second set
// of options restored from the first takes the same weights.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvtcat/mcatobj/mcatobj_context.h"
#include "qvtcat/mcatrules/mcat_context.h"

namespace {

bool weights_agree(const mcatrules_context *o)
{
    if (o->nb_xml_field_weights < 0 || static_cast<size_t>(o->nb_xml_field_weights) != o->xml_field_weights.size())
        return false;
    for (const auto &[name, index] : o->xml_field_names)
        if (index < 0 || index >= o->nb_xml_field_weights)
            return false;
    return true;
}

}  // namespace

QV_FUZZ_TARGET(mcatobj_field_weights)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::TempFile file(data, size);
    if (!file.ok())
        return 0;
    mcatobj_context *context = init_mcatobj_context();
    mcatobj_context *copy = init_mcatobj_context();
    if (context != nullptr && copy != nullptr) {
        const int parsed = parse_xml_field_weight_file_mcatobj_context(context, file.path());
        const mcatrules_context *o = get_mcat_context_mcatobj_context(context);
        if ((parsed != 0 && parsed != 1) || !weights_agree(o))
            std::abort();
        restore_mcatobj_context(copy, context);
        const mcatrules_context *c = get_mcat_context_mcatobj_context(copy);
        if (c->xml_field_names != o->xml_field_names || c->xml_field_weights != o->xml_field_weights)
            std::abort();
    }
    rm_mcatobj_context(copy, 0);
    rm_mcatobj_context(context, 0);
    return 0;
}

QV_FUZZ_SEEDS(mcatobj_field_weights)
{
    for (const char *text : {"title:2.5\nbody:1\n", "title:2.5\r\nsummary:0.5", "a:1e3\n\nb:2\n", "a\n", "a:\n",
                             ":7\nx:-3.25\nx:4\n"})
        sink.add(std::string(text));
}
