// mdic_user: German-style dictionaries that include a user's own entries, built from a
// build-data file and a user entry file (directly or through a configuration file), and the
// installation of predefined compounds or a normalising transducer into an existing
// dictionary. Reached through the host's export vector.
#pragma once

struct mdic;

// Configuration, one setting a line, the value the rest of the line right after the key:
// "M_BINDATA:" build-data path, "USER:" user entry path, "TMPDIR:" temporary directory
// (default "."), and a line beginning with "COMPRESS" switches compression on. The later of
// two lines wins. The dictionary built when both paths are given, else null; null after
// "Unable to open configuration file %s." (code 0) or a failed build.
mdic *load_from_conf_mdic(const char *path);
// load_with_user_dic_mdic without "minus".
mdic *load_with_user_mdic(const char *bindata_path, const char *user_path, const char *tmpdir, int compress);
// The dictionary of the build data (null, silently, when it cannot be loaded) and the user
// entries; minus makes user entries replace the reference entries of the same word. The
// caller owns it; null after the builder's error.
mdic *load_with_user_dic_mdic(const char *bindata_path, const char *user_path, const char *tmpdir, int compress,
                              int minus);

// Replaces the dictionary's predefined compounds by the classifier of the list at path
// (lines "word,factors"), when one can be built. 1.
int add_predefined_compounds_mdic(mdic *md, const char *path);
// Replaces the dictionary's normaliser by the automaton of the file at path: 1, or 0 (the
// dictionary unchanged) when the file cannot be loaded.
int add_normalizer_mdic(mdic *md, const char *path);
