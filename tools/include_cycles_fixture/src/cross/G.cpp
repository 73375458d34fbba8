#include "G.h"
#include "loop/A.h"
