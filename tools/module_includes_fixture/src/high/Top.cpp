#include "high/A.h"
#include "extra/X.h"
#include "missing/Y.h"
