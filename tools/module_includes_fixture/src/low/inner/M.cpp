#include "../../high/A.h"
#include "../L.h"
