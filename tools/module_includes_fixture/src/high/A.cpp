#include "high/A.h"
#include "extra/X.h"
