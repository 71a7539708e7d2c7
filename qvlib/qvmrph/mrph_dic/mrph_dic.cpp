// mrph_dic: record, stream layouts, life cycle, alphabet unification and dump.
#include "qvmrph/mrph_dic/mrph_dic.h"
