// mrph_dic_image: memory images of a compiled dictionary.
#include "qvmrph/mrph_dic/mrph_dic_image.h"
