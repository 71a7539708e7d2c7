// The pattern tagger's reference-tag file read from outside bytes: every span the reader
// kept is looked up again, so a key or a tag cut past its line would show.
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvtag/htagger/htagger_result.h"
#include "zade/hash_string.h"

namespace {

int use_span(const char *key, uint32_t, uint32_t, void *user)
{
    auto *ref = static_cast<htagger_ref *>(user);
    d_string *tag = init_d_string(16);
    if (tag != nullptr) {
        (void)get_string_hash_string(tag, key, ref->spans);
        free_d_string(tag);
    }
    return 1;
}

}   // namespace

QV_FUZZ_TARGET(htagger_ref)
{
    qv_fuzz::TempFile file(data, size);
    htagger_ref *ref = init_htagger_ref();
    if (ref == nullptr)
        return 0;
    load_htagger_ref(ref, file.path());
    enumerate_hash_string(ref->spans, use_span, ref);
    d_string *out = init_d_string(16);
    if (out != nullptr) {
        (void)get_tag_htagger_ref(out, 4, 7, ref);
        free_d_string(out);
    }
    rm_htagger_ref(ref, 0);
    return 0;
}

QV_FUZZ_SEEDS(htagger_ref)
{
    sink.add("[1] the cat (4-7) :NN)\n[2] sat (8-11)::VBD\n");
    sink.add("[1] (4-7)::NNS\r\n[x] (4-7):NN\n(4-7):NN\n[2] (4-7:NN)\n[3] (0-2) a:b:JJ\n");
}
