#include "B.h"
#include "inner/C.h"
