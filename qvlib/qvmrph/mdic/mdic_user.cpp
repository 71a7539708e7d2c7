// mdic_user: dictionaries with user entries from a configuration, and the tables added to
// an existing dictionary.
#include "qvmrph/mdic/mdic_user.h"

#include <cstring>
#include <string>

#include "qvcl/classifier.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_bindata.h"
#include "qvmrph/mdic/mdic_germanic_build.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"


namespace {

const char KEY_BINDATA[] = "M_BINDATA:";
const char KEY_USER[] = "USER:";
const char KEY_TMPDIR[] = "TMPDIR:";
const char KEY_COMPRESS[] = "COMPRESS";   // a line that begins with it: its value is not read
const char DEFAULT_TMPDIR[] = ".";

// The rest of line after key when line begins with it.
bool value_after(const char *line, const char *key, std::string *value)
{
    const size_t n = strlen(key);
    if (strncmp(line, key, n) != 0)
        return false;
    // The rest is taken verbatim, blanks included: "USER: a.txt" yields " a.txt". When the key
    // does not match, value keeps what it held, which is how the default temporary directory
    // survives lines with other keys.
    value->assign(line + n);
    return true;
}

} // namespace

mdic *load_from_conf_mdic(const char *path)
{
    FILE *conf = fopen(path, "rb");
    if (conf == nullptr) {
        QV_RAISE(0, "Unable to open configuration file %s.", path);
        return nullptr;
    }
    std::string bindata, user, tmpdir = DEFAULT_TMPDIR;
    // Presence is tracked apart from the text, so a bare "USER:" line counts as given, with an
    // empty path.
    bool has_bindata = false, has_user = false, compress = false;
    {
        // The inner scope ends the reader's life before p_fclose closes the stream it was built
        // on.
        line_reader lines(conf);
        while (lines.next()) {
            const char *line = lines.text();
            if (value_after(line, KEY_BINDATA, &bindata))
                has_bindata = true;
            else if (value_after(line, KEY_USER, &user))
                has_user = true;
            else if (!value_after(line, KEY_TMPDIR, &tmpdir) && strncmp(line, KEY_COMPRESS, strlen(KEY_COMPRESS)) == 0)
                compress = true;
        }
    }
    p_fclose(conf);
    if (!has_bindata || !has_user)
        return nullptr;
    return load_with_user_mdic(bindata.c_str(), user.c_str(), tmpdir.c_str(), compress ? 1 : 0);
}

mdic *load_with_user_mdic(const char *bindata_path, const char *user_path, const char *tmpdir, int compress)
{
    return load_with_user_dic_mdic(bindata_path, user_path, tmpdir, compress, 0);
}

mdic *load_with_user_dic_mdic(const char *bindata_path, const char *user_path, const char *tmpdir, int compress,
                              int minus)
{
    mdic_builder *b = init_mdic_builder();
    if (b == nullptr)
        return nullptr;
    mdic *md = nullptr;
    mdic_bindata *bindata = nullptr;
    // The steps run left to right and stop at the first failure, leaving md null. Any non-zero
    // compress or minus switches its attribute on; "germanic" is set regardless.
    if (set_tmpdir_mdic_builder(b, tmpdir) && (bindata = load_mdic_bindata(bindata_path)) != nullptr &&
        set_bindata_mdic_builder(b, bindata) && set_user_filename_mdic_builder(b, user_path) &&
        add_attribute_mdic_builder(b, "germanic") && (compress == 0 || add_attribute_mdic_builder(b, "compress")) &&
        (minus == 0 || add_attribute_mdic_builder(b, "minus")))
        md = build_mdic(b, 0, 0);
    // The builder's own pointer tells whether it took the build data. This has to be asked before
    // rm_mdic_builder, which ends the use of b.
    if (bindata != nullptr && b->bindata != bindata)
        rm_mdic_bindata(bindata, 0);   // loaded but never handed to the builder
    rm_mdic_builder(b, 0);
    return md;
}

int add_predefined_compounds_mdic(mdic *md, const char *path)
{
    classifier *cl = build_classifier_with_exact_strings(path, '/', ',', 0);
    // When no classifier comes back, the old compounds stay in place and the result is still 1.
    if (cl != nullptr) {
        rm_classifier(md->predefined_compounds, 0);
        md->predefined_compounds = cl;
        cl->top.count++;
    }
    return 1;
}

int add_normalizer_mdic(mdic *md, const char *path)
{
    // The new automaton is loaded before the old one is given up, so a failed load costs the
    // dictionary nothing.
    fso *f = load_fsobject(path);
    if (f == nullptr)
        return 0;
    if (md->normalizer != nullptr && md->normalizer->slots.rmO != nullptr)
        md->normalizer->slots.rmO(md->normalizer, 0);
    md->normalizer = f;
    // The raised count records the dictionary's hold on the automaton it has just stored.
    f->count++;
    return 1;
}
